#include "session_bus.h"

#include <QDBusConnection>
#include <QDBusError>

namespace varnel {

std::string SessionBusTrouble()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        return {};
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string where = address.isEmpty() ? std::string("The session bus (DBUS_SESSION_BUS_ADDRESS is not set)")
                                                : "The session bus at " + address.toStdString();
    return where + " cannot be reached: " + bus.lastError().message().toStdString();
}

} // namespace varnel
