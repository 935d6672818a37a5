/*
 * Builds a row of buttons and separators as Qt widgets and keeps a numbered record beside each
 * one. Adding either kind goes through Append, which hands the widget to the row's layout and
 * stores a record that refers to it. A click travels from the Qt signal through Clicked to the one
 * handler set for the whole toolbar, which learns from the record which button it was.
 */
#include "ui/toolbar.h"

#include "runtime/runtime_error.h"
#include "ui/accessible_role.h"
#include "ui/caption.h"
#include "ui/event_guard.h"
#include "ui/form.h"
#include "ui/image_list.h"
#include "ui/toolbar_button_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPixmap>

#include <algorithm>

namespace varnel::ui {
namespace {

constexpr int kSeparatorWidth = 14;

std::unique_ptr<QWidget> MakeRow()
{
    auto row = std::make_unique<QWidget>();
    SetAccessibleRole(*row, QAccessible::ToolBar);
    // A toolbar has no caption; a screen reader names the group that the focus enters.
    row->setAccessibleName(QStringLiteral("Commands"));
    auto* layout = new QHBoxLayout(row.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Takes up the spare width, so the buttons stay packed at the left. Append counts on it being
    // the last item.
    layout->addStretch();
    return row;
}

std::unique_ptr<QWidget> MakeSeparator(int height)
{
    auto separator = std::make_unique<QFrame>();
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setFixedSize(kSeparatorWidth, height);
    SetAccessibleRole(*separator, QAccessible::Separator); // not the bordered frame Qt makes of a QFrame
    return separator;
}

} // namespace

ToolbarButton::ToolbarButton(int index, ButtonStyle style, std::string caption, int image, QWidget& widget)
    : index_(index), style_(style), caption_(std::move(caption)), image_(image), widget_(widget)
{
}

// The widget holds the state. Qt also reports a widget as disabled while its parent is, so this
// can be false after SetEnabled(true).
bool ToolbarButton::Enabled() const { return widget_.isEnabled(); }

void ToolbarButton::SetEnabled(bool enabled) { widget_.setEnabled(enabled); }

Toolbar::Toolbar(Form& form, const ImageList& images, int height)
    : Control(form, MakeRow(), 0, 0, form.ClientWidth(), height), images_(images), height_(height)
{
}

Toolbar::~Toolbar() = default;

ToolbarButton& Toolbar::AddButton(const std::string& caption, int image)
{
    const QIcon icon = image != 0 ? QIcon(QPixmap::fromImage(images_.Masked(image))) : QIcon();
    auto button = std::make_unique<ToolbarButtonWidget>(ToQtCaption(caption), icon, height_);
    button->setAccessibleName(AccessibleCaption(caption));
    // Taken before the pointer is moved away, and with the concrete type, which the signal
    // connection needs.
    ToolbarButtonWidget& shown = *button;
    ToolbarButton& added = Append(ButtonStyle::Default, caption, image, std::move(button));
    // Capturing added by reference holds because each record has its own heap allocation, which
    // stays put when the vector grows.
    QObject::connect(&shown, &QAbstractButton::clicked, &shown, [this, &added] { Clicked(added); });
    // Must follow Append, so that the new button is measured too.
    EqualiseButtonWidths();
    AddTabStop(shown);
    return added;
}

ToolbarButton& Toolbar::AddSeparator() { return Append(ButtonStyle::Separator, {}, 0, MakeSeparator(height_)); }

ToolbarButton& Toolbar::Buttons(int index)
{
    // Separators count: after a button, a separator and a button, the second button is number 3.
    if (index < 1 || index > ButtonCount())
        throw RuntimeError(errors::SubscriptOutOfRange, "The toolbar has no button " + std::to_string(index));
    return *buttons_[static_cast<size_t>(index - 1)];
}

ToolbarButton& Toolbar::Append(ButtonStyle style, const std::string& caption, int image, std::unique_ptr<QWidget> widget)
{
    auto* layout = static_cast<QHBoxLayout*>(this->widget().layout());
    QWidget& placed = *widget.release(); // the row owns it from here
    layout->insertWidget(layout->count() - 1, &placed); // before the closing stretch
    // The number is taken before the record is stored, so the first gets 0 + 1 = 1. The
    // constructor is private, which rules out make_unique.
    buttons_.push_back(std::unique_ptr<ToolbarButton>(
        new ToolbarButton(ButtonCount() + 1, style, caption, image, placed)));
    return *buttons_.back();
}

void Toolbar::EqualiseButtonWidths()
{
    // Size hints of 40, 64 and 52 make all three buttons 64 wide; separators keep their own width.
    int widest = 0;
    for (const auto& button : buttons_)
        if (button->Style() == ButtonStyle::Default)
            widest = std::max(widest, button->widget_.sizeHint().width());
    for (const auto& button : buttons_)
        if (button->Style() == ButtonStyle::Default)
            button->widget_.setFixedWidth(widest);
}

void Toolbar::Clicked(const ToolbarButton& button)
{
    if (const auto handler = buttonClick_) // a copy, so that a handler may replace the handler
        Guarded([&] { handler(button); });
}

} // namespace varnel::ui
