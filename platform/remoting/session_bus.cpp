#include "session_bus.h"

#include "connection/bus_probe.h"
#include "connection/renewal_policy.h"

#include <QDBusConnection>
#include <QDBusError>

#include <chrono>

namespace varnel {

std::string SessionBusTrouble()
{
    // QtDBus waits without end on a bus that accepts and never speaks, so the bus is asked
    // first, under the probe's bound; only one that answered, or refused at once, is handed
    // to QtDBus, which then says why in its own words.
    const std::string address = remoting::SessionBusAddress();
    const std::chrono::milliseconds bound = remoting::CurrentRenewalPolicy().answerDeadline;
    const auto asked = std::chrono::steady_clock::now();
    std::future<bool> answered = remoting::ProbeBus(address, bound).answers;
    const bool decided = answered.wait_for(bound + std::chrono::milliseconds(500)) == std::future_status::ready;
    const bool answers = decided && answered.get();
    if (!answers && (!decided || std::chrono::steady_clock::now() - asked >= bound))
        return "The session bus at " + address + " does not answer";
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        return {};
    const QByteArray variable = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string where = variable.isEmpty() ? std::string("The session bus (DBUS_SESSION_BUS_ADDRESS is not set)")
                                                 : "The session bus at " + variable.toStdString();
    const std::string reason = bus.lastError().message().toStdString();
    // A bus that has gone since this process first reached it leaves QtDBus nothing to say.
    return where + " cannot be reached: " + (reason.empty() ? "it has gone away" : reason);
}

} // namespace varnel
