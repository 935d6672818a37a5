/*
 * Records the method calls that a bus routes, on a background thread, for a test to query. The
 * constructor turns its connection into a monitor before it starts the thread, which moves
 * messages into seen_ until the eventfd wake_ is written or the connection drops. Calls() copies
 * from seen_ under the mutex that the thread holds while it appends, and Members() builds on that
 * copy.
 */
#include "bus_monitor.h"

#include "support/monitor_connection.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <stdexcept>

namespace varnel::test {

struct BusMonitor::Connection {
    DBusConnection* bus = nullptr;
    ~Connection()
    {
        if (bus)
            ClosePrivateConnection(bus);
    }
};

namespace {

// libdbus gives null for a header field that a message lacks, and a std::string must not be built
// from null, so such a field is recorded as empty.
std::string TextOf(const char* text) { return text ? text : ""; }

} // namespace

BusMonitor::BusMonitor(const std::string& address) : connection_(std::make_unique<Connection>())
{
    connection_->bus = OpenPrivateConnection(address);
    BecomeMonitor(connection_->bus, {"type='method_call'"});
    wake_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread(&BusMonitor::Read, this);
}

BusMonitor::~BusMonitor()
{
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    // The thread still polls wake_ and uses the connection, so it must have ended before either is
    // closed.
    thread_.join();
    close(wake_);
}

void BusMonitor::Read()
{
    int socket = -1;
    dbus_connection_get_socket(connection_->bus, &socket);
    for (;;) {
        // A timeout of 0 only moves the bytes that are ready; the waiting is left to poll() below,
        // which wake_ can also end.
        dbus_connection_read_write(connection_->bus, 0);
        while (DBusMessage* message = dbus_connection_pop_message(connection_->bus)) {
            if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                std::lock_guard lock(mutex_);
                seen_.push_back({TextOf(dbus_message_get_sender(message)), TextOf(dbus_message_get_destination(message)),
                                 TextOf(dbus_message_get_interface(message)), TextOf(dbus_message_get_member(message))});
            }
            dbus_message_unref(message);
        }
        if (!dbus_connection_get_is_connected(connection_->bus))
            return;
        pollfd fds[2] = {{socket, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN))
            return;
    }
}

std::vector<SeenCall> BusMonitor::Calls(const std::string& sender) const
{
    std::lock_guard lock(mutex_);
    std::vector<SeenCall> calls;
    for (const SeenCall& call : seen_)
        if (sender.empty() || call.sender == sender)
            calls.push_back(call);
    return calls;
}

std::vector<std::string> BusMonitor::Members(const std::string& sender) const
{
    std::vector<std::string> members;
    for (const SeenCall& call : Calls(sender))
        members.push_back(call.member);
    return members;
}

} // namespace varnel::test
