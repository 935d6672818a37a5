#include "bus_probe.h"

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
// connection is driven here, one bounded read or write at a time.
bool SaysHello(DBusConnection* connection, Clock::time_point deadline)
{
    const Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    DBusPendingCall* sent = nullptr;
    if (!hello || !dbus_connection_send_with_reply(connection, hello.get(), &sent, DBUS_TIMEOUT_INFINITE) || !sent)
        return false;
    const Pending pending(sent);
    while (!dbus_pending_call_get_completed(pending.get())) {
        const int left = MillisecondsUntil(deadline);
        if (left <= 0 || !dbus_connection_read_write_dispatch(connection, left))
            return false;
    }
    const Message reply(dbus_pending_call_steal_reply(pending.get()));
    return reply && dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

bool Answers(const std::string& address, Clock::time_point deadline)
{
    DBusError error;
    dbus_error_init(&error);
    const Connection connection(dbus_connection_open_private(address.c_str(), &error));
    dbus_error_free(&error);
    if (!connection)
        return false;
    // A bus that goes while we wait must not end the process, libdbus's default.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    return SaysHello(connection.get(), deadline);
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

std::future<bool> ProbeBus(std::string address, std::chrono::milliseconds deadline)
{
    std::promise<bool> answer;
    std::future<bool> answered = answer.get_future();
    std::thread([address = std::move(address), until = Clock::now() + deadline, answer = std::move(answer)]() mutable {
        answer.set_value(Answers(address, until));
    }).detach();
    return answered;
}

} // namespace varnel::remoting
