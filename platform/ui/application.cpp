#include "ui/application.h"

#include "ui/form_window.h"

#include <QApplication>

#include <algorithm>

namespace varnel::ui {
namespace {

ServingAfterForms& InstalledServing()
{
    static ServingAfterForms wait;
    return wait;
}

std::vector<std::string>& StartArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

} // namespace

Application::Application(int& argc, char** argv) : application_(std::make_unique<QApplication>(argc, argv))
{
    // QApplication has removed its own options from argv by now.
    StartArguments().assign(argv + std::min(argc, 1), argv + argc);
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
const std::vector<std::string>& Arguments() { return StartArguments(); }
} // namespace App

void SetServingAfterForms(ServingAfterForms wait) { InstalledServing() = std::move(wait); }

void LastFormUnloaded()
{
    const auto end = [] { QCoreApplication::exit(0); };
    if (const ServingAfterForms& wait = InstalledServing())
        wait(end);
    else
        end();
}

void DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

} // namespace varnel::ui
