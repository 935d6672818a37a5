#pragma once

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace varnel::ui {

class Control;
class FormWindow;

// Where a form's window first appears.
enum class StartUpPosition { CenterScreen, WindowsDefault };

// A program's window: a fixed border with a close box and no minimise or maximise button,
// and a client area of a fixed size in pixels. A program derives its window from Form and
// declares the controls as members, which take the form in their constructors. The
// program ends when its last loaded form unloads.
class Form {
public:
    Form(const std::string& caption, int clientWidth, int clientHeight, StartUpPosition position);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    int ClientWidth() const;
    int ClientHeight() const;

    // Shows the window (centred the first time, for CenterScreen); an unloaded form stays
    // closed. The first time, the first enabled control in tab order that takes the focus
    // has it once the window is active.
    void Show();
    void Hide();
    // Raises OnUnload, then hides the window for good, and ends the program when no other
    // form is loaded. The close box does the same; a second Unload does nothing. The
    // window's resources go with the Form object, so a handler may unload its own form
    // and carry on until it returns.
    void Unload();
    bool Loaded() const { return loaded_; }

    // The pointer over the window: 0 default, 11 hourglass (other codes of the platform
    // are accepted too). It changes at once, while the handler still runs.
    void SetMousePointer(int code);
    int MousePointer() const { return mousePointer_; }

protected:
    // The Unload event. What it throws is reported; the form closes all the same.
    virtual void OnUnload() {}

private:
    friend class Control;
    friend class CommonDialog;
    friend class FormWindow;

    QWidget& window() const;
    void Register(Control& control);
    void Unregister(Control& control);
    std::vector<QWidget*> TabStops() const; // in tab order, enabled or not
    void ArrangeTabOrder();
    void FocusFirstTabStop();
    void Place();

    std::unique_ptr<FormWindow> window_;
    std::vector<Control*> controls_;
    StartUpPosition position_;
    bool shown_ = false;
    bool loaded_ = true;
    int mousePointer_ = 0;
};

} // namespace varnel::ui
