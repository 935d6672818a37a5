#include "ui/form.h"

#include "ui/control.h"
#include "ui/event_guard.h"
#include "ui/form_window.h"
#include "ui/mouse_pointer.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace varnel::ui {
namespace {

int& LoadedForms()
{
    static int count = 0;
    return count;
}

} // namespace

int LoadedFormCount() { return LoadedForms(); }

Form::Form(const std::string& caption, int clientWidth, int clientHeight, StartUpPosition position)
    : window_(std::make_unique<FormWindow>(*this)), position_(position)
{
    window_->setWindowTitle(QString::fromStdString(caption));
    window_->setFixedSize(clientWidth, clientHeight);
    ++LoadedForms();
}

Form::~Form()
{
    // The derived form is gone, so its Unload event can no longer be raised.
    if (loaded_)
        --LoadedForms();
}

int Form::ClientWidth() const { return window_->width(); }
int Form::ClientHeight() const { return window_->height(); }

void Form::Show()
{
    if (!loaded_)
        return;
    const bool first = !std::exchange(shown_, true);
    if (first) {
        FocusFirstTabStop();
        Place();
    }
    window_->show();
    if (first)
        Place(); // again, now that the window system may have told the frame's size
}

void Form::Hide() { window_->hide(); }

void Form::Unload()
{
    if (!loaded_)
        return;
    loaded_ = false;
    Guarded([this] { OnUnload(); });
    window_->hide();
    if (--LoadedForms() == 0)
        LastFormUnloaded();
}

void Form::SetMousePointer(int code)
{
    const auto cursor = CursorForPointer(code);
    mousePointer_ = code;
    if (cursor)
        window_->setCursor(*cursor);
    else
        window_->unsetCursor();
}

QWidget& Form::window() const { return *window_; }

void Form::Register(Control& control)
{
    controls_.push_back(&control);
    ArrangeTabOrder();
}

void Form::Unregister(Control& control) { std::erase(controls_, &control); }

std::vector<QWidget*> Form::TabStops() const
{
    std::vector<Control*> order = controls_;
    std::stable_sort(order.begin(), order.end(),
                     [](const Control* a, const Control* b) { return a->TabIndex() < b->TabIndex(); });
    std::vector<QWidget*> stops;
    for (const Control* control : order)
        for (QWidget* widget : control->tabStops_)
            if ((widget->focusPolicy() & Qt::TabFocus) != 0)
                stops.push_back(widget);
    return stops;
}

void Form::ArrangeTabOrder()
{
    const std::vector<QWidget*> stops = TabStops();
    for (size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void Form::FocusFirstTabStop()
{
    // Qt keeps the tab order as a ring and would start it wherever the window's chain of
    // widgets happens to, so the first stop is given the focus that the window gets when
    // it becomes active.
    for (QWidget* stop : TabStops())
        if (stop->isEnabled()) {
            stop->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void Form::Place()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (position_ != StartUpPosition::CenterScreen || screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = window_->frameGeometry().size();
    window_->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

} // namespace varnel::ui
