/*
 * Ties a widget to its form: construction places and registers it, destruction unregisters it, and
 * changes to its tab stops or index make the form rearrange its tab order.
 */
#include "ui/control.h"

#include "ui/form.h"

#include <QWidget>

namespace varnel::ui {

Control::Control(Form& form, std::unique_ptr<QWidget> widget, int left, int top, int width, int height)
    : form_(form), widget_(std::move(widget)), tabStops_{widget_.get()},
      tabIndex_(static_cast<int>(form.controls_.size()))
{
    widget_->setParent(&form.window());
    widget_->setGeometry(left, top, width, height);
    // Must follow setParent, which hides the widget.
    widget_->show();
    form_.Register(*this);
}

// Runs before the members are destroyed, so the widget still exists while the form unregisters it.
Control::~Control() { form_.Unregister(*this); }

void Control::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

bool Control::Enabled() const { return widget_->isEnabled(); }

void Control::AddTabStop(QWidget& inner)
{
    tabStops_.push_back(&inner);
    form_.ArrangeTabOrder();
}

void Control::SetTabIndex(int index)
{
    tabIndex_ = index;
    form_.ArrangeTabOrder();
}

} // namespace varnel::ui
