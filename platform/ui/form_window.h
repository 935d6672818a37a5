#pragma once

#include <QWidget>

namespace varnel::ui {

class Form;

// The Qt window behind a Form: it turns the close box into the form's Unload, and shows
// itself to assistive technology as a frame.
class FormWindow : public QWidget {
public:
    explicit FormWindow(Form& form);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Form& form_;
    bool painted_ = false;
};

// How many forms are loaded: the program runs while any is.
int LoadedFormCount();

// Ends the program, or hands that to what it serves after its forms (application.h).
void LastFormUnloaded();

} // namespace varnel::ui
