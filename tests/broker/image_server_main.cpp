// The second process of the cross-process tests: the host's MyImage objects on the test's
// private bus, driven through ImageServerControl. Its one argument is the log file. It
// registers the host's classes in $XDG_DATA_HOME, as the host does at start-up, and
// prints "ready <unique bus name>" once it can be driven.

#include "image_server_control.h"

#include "host/self_registration.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: image_server LOGFILE\n");
        return 2;
    }
    varnel::test::ImageServerControl control(arguments[1]);
    if (!control.valid() || varnel::FAILED(varnel::RegisterSelf())) {
        std::fprintf(stderr, "image_server: cannot write the log or the class registry\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/varnel/test/ImageServer"), &control,
                            QDBusConnection::ExportAllSlots)) {
        std::fprintf(stderr, "image_server: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready %s\n", qPrintable(bus.baseService()));
    std::fflush(stdout);
    return application.exec();
}
