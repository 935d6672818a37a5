#include "ui/form_window.h"

#include "ui/form.h"

#include <QCloseEvent>

namespace varnel::ui {

FormWindow::FormWindow(Form& form)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint),
      form_(form)
{
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    form_.Unload();
    event->accept();
}

} // namespace varnel::ui
