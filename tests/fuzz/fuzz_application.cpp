#include "fuzz_application.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace varnel::fuzz {

namespace {

// Qt's warnings about what a peer sent (an empty signature value, say) would bury the
// fuzzer's own output; fatal messages still end the process.
void KeepFatalMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

void StartApplication()
{
    if (QCoreApplication::instance())
        return;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qInstallMessageHandler(KeepFatalMessages);
    static int argc = 1;
    static char name[] = "varnel-fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives as long as the process
}

} // namespace varnel::fuzz
