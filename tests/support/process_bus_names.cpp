/*
 * Asks the bus daemon for its registered names, then for the process id behind each one that
 * begins with a colon, keeping those that match.
 */
#include "process_bus_names.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace varnel::test {

std::set<std::string> BusNamesOfProcess(int64_t processId)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    std::set<std::string> names;
    for (const QString& name : bus->registeredServiceNames().value())
        if (name.startsWith(QLatin1Char(':')) && bus->servicePid(name).value() == processId)
            names.insert(name.toStdString());
    return names;
}

} // namespace varnel::test
