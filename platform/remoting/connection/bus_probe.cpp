#include "bus_probe.h"

#include "descriptor_check.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace varnel::remoting {
namespace {

using Clock = std::chrono::steady_clock;

struct ConnectionCloser {
    void operator()(DBusConnection* connection) const
    {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

struct PendingUnref {
    void operator()(DBusPendingCall* pending) const { dbus_pending_call_unref(pending); }
};
using Pending = std::unique_ptr<DBusPendingCall, PendingUnref>;

int MillisecondsUntil(Clock::time_point deadline)
{
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

// libdbus's blocking send waits without end while the bus has not authenticated us, so the
// connection is driven here, one bounded read or write at a time. The unique name the bus
// gave, or "" when it did not answer in time.
std::string SaysHello(DBusConnection* connection, Clock::time_point deadline)
{
    const Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    DBusPendingCall* sent = nullptr;
    if (!hello || !dbus_connection_send_with_reply(connection, hello.get(), &sent, DBUS_TIMEOUT_INFINITE) || !sent)
        return {};
    const Pending pending(sent);
    while (!dbus_pending_call_get_completed(pending.get())) {
        const int left = MillisecondsUntil(deadline);
        if (left <= 0 || !dbus_connection_read_write_dispatch(connection, left))
            return {};
    }
    const Message reply(dbus_pending_call_steal_reply(pending.get()));
    const char* name = nullptr;
    if (!reply || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
        return {};
    return name;
}

// Whether the check of descriptor_check.h comes back with its memfd before deadline. A link
// that drops descriptors ends the connection instead, as the daemon finds the descriptor
// that the message announces missing.
bool DescriptorsCross(DBusConnection* connection, const std::string& uniqueName, Clock::time_point deadline)
{
    if (!DescriptorPassingAllowed() || !dbus_connection_can_send_type(connection, DBUS_TYPE_UNIX_FD))
        return false;
    const std::unique_ptr<DescriptorCheck> check = DescriptorCheck::Make(uniqueName.c_str());
    if (!check || !dbus_connection_send(connection, check->signal(), nullptr))
        return false;
    for (;;) {
        while (DBusMessage* received = dbus_connection_pop_message(connection)) {
            const Message message(received);
            if (check->CameBack(message.get()))
                return true;
        }
        const int left = MillisecondsUntil(deadline);
        if (left <= 0 || !dbus_connection_read_write(connection, left))
            return false;
    }
}

void Probe(const std::string& address, std::chrono::milliseconds bound, std::promise<bool>& answers,
           std::promise<bool>& passesDescriptors)
{
    DBusError error;
    dbus_error_init(&error);
    const Connection connection(dbus_connection_open_private(address.c_str(), &error));
    dbus_error_free(&error);
    std::string name;
    if (connection) {
        // A bus that goes while we wait must not end the process, libdbus's default.
        dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
        name = SaysHello(connection.get(), Clock::now() + bound);
    }
    answers.set_value(!name.empty());
    passesDescriptors.set_value(!name.empty() && DescriptorsCross(connection.get(), name, Clock::now() + bound));
}

} // namespace

std::string SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat status {};
        if (stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
            return "unix:path=" + socket;
    }
    return "autolaunch:";
}

BusProbe ProbeBus(std::string address, std::chrono::milliseconds deadline)
{
    std::promise<bool> answers;
    std::promise<bool> passesDescriptors;
    BusProbe probe{answers.get_future(), passesDescriptors.get_future().share()};
    std::thread([address = std::move(address), deadline, answers = std::move(answers),
                 passesDescriptors = std::move(passesDescriptors)]() mutable {
        Probe(address, deadline, answers, passesDescriptors);
    }).detach();
    return probe;
}

} // namespace varnel::remoting
