#include "console_application.h"

#include "runtime/runtime_error.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace varnel::cli {
namespace {

// A signal handler may only write to a pipe; the event loop reads the other end.
int gInterruptPipe[2] = {-1, -1};

void NoteInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gInterruptPipe[1], &byte, 1);
}

void CatchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

ConsoleApplication::ConsoleApplication(int& argc, char** argv)
    : application_(std::make_unique<QCoreApplication>(argc, argv))
{
    // A write past the file-size limit then fails with EFBIG, which the program reports,
    // instead of the signal ending it with a file half written.
    std::signal(SIGXFSZ, SIG_IGN);
}

ConsoleApplication::~ConsoleApplication() = default;

int ConsoleApplication::Run(const std::function<void()>& started)
{
    if (gInterruptPipe[0] < 0 && ::pipe2(gInterruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw RuntimeError(errors::OutOfMemory, "No pipe for the interrupt signals");
    QSocketNotifier interrupted(gInterruptPipe[0], QSocketNotifier::Read);
    QObject::connect(&interrupted, &QSocketNotifier::activated, application_.get(), [] {
        char byte = 0;
        while (::read(gInterruptPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::exit(0);
    });
    CatchInterrupts();
    if (started)
        QMetaObject::invokeMethod(application_.get(), started, Qt::QueuedConnection);
    const int exitCode = application_->exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return exitCode;
}

void ConsoleApplication::Quit(int exitCode)
{
    // Queued, so that another thread's request reaches the loop on its own thread.
    QMetaObject::invokeMethod(application_.get(), [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

} // namespace varnel::cli
