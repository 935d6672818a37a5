#include "ui/application.h"

#include "ui/form_window.h"

#include <QApplication>

namespace varnel::ui {

Application::Application(int& argc, char** argv) : application_(std::make_unique<QApplication>(argc, argv))
{
    // Forms decide when the program ends (on the last Unload), not the visible windows: a
    // form may hide itself while it still has work to finish.
    QApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

int Application::Run()
{
    if (LoadedFormCount() == 0)
        return 0;
    return QApplication::exec();
}

namespace App {
std::string Path() { return QCoreApplication::applicationDirPath().toStdString(); }
} // namespace App

void DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

} // namespace varnel::ui
