#pragma once

#include <memory>
#include <vector>

class QWidget;

namespace varnel::ui {

class Form;

// What every control on a form has: a place in pixels of the form's client area, an
// enabled state and a place in the form's tab order. A control lives no longer than its
// form, which it is a member of.
class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    void SetEnabled(bool enabled);
    bool Enabled() const;

    // The control's place when the user moves the focus with Tab; controls with equal
    // indexes keep the order in which they were made.
    void SetTabIndex(int index);
    int TabIndex() const { return tabIndex_; }

protected:
    // Takes widget, puts it on the form at the given place and size.
    Control(Form& form, std::unique_ptr<QWidget> widget, int left, int top, int width, int height);
    ~Control();

    QWidget& widget() const { return *widget_; }

    // A widget inside the control's that the focus visits in the control's turn, after the
    // control's own widget and those added before.
    void AddTabStop(QWidget& inner);

private:
    friend class Form;

    Form& form_;
    std::unique_ptr<QWidget> widget_;
    std::vector<QWidget*> tabStops_; // the widget first; those that take no focus are passed over
    int tabIndex_;
};

} // namespace varnel::ui
