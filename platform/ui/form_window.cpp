#include "ui/form_window.h"

#include "ui/accessible_role.h"
#include "ui/form.h"
#include "ui/mouse_pointer.h"

#include <QCloseEvent>
#include <QTimer>

#include <utility>

namespace varnel::ui {

FormWindow::FormWindow(Form& form)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint),
      form_(form)
{
    // A frame, named by its caption, as screen readers expect of an application's window.
    SetAccessibleRole(*this, QAccessible::Window);
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    form_.Unload();
    event->accept();
}

void FormWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Once the first frame is on its way to the screen, the idle program prepares the
    // pointer that a click may ask for.
    if (!std::exchange(painted_, true))
        QTimer::singleShot(0, this, [] { PrepareHourglass(); });
}

} // namespace varnel::ui
