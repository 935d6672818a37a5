#include "bus_monitor.h"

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
        if (bus) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
    }
};

namespace {

std::string TextOf(const char* text) { return text ? text : ""; }

void BecomeMonitor(DBusConnection* bus)
{
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_MONITORING,
                                                     "BecomeMonitor");
    const char* rule = "type='method_call'";
    const char** rules = &rule;
    const dbus_uint32_t flags = 0;
    dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &rules, 1, DBUS_TYPE_UINT32, &flags,
                             DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 10000, &error);
    dbus_message_unref(call);
    if (!reply) {
        const std::string why = TextOf(error.message);
        dbus_error_free(&error);
        throw std::runtime_error("the bus refused to be monitored: " + why);
    }
    dbus_message_unref(reply);
}

} // namespace

BusMonitor::BusMonitor(const std::string& address) : connection_(std::make_unique<Connection>())
{
    DBusError error;
    dbus_error_init(&error);
    connection_->bus = dbus_connection_open_private(address.c_str(), &error);
    if (!connection_->bus || !dbus_bus_register(connection_->bus, &error)) {
        const std::string why = TextOf(error.message);
        dbus_error_free(&error);
        throw std::runtime_error("the monitor cannot connect to " + address + ": " + why);
    }
    dbus_connection_set_exit_on_disconnect(connection_->bus, FALSE);
    BecomeMonitor(connection_->bus);
    wake_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread(&BusMonitor::Read, this);
}

BusMonitor::~BusMonitor()
{
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    thread_.join();
    close(wake_);
}

void BusMonitor::Read()
{
    int socket = -1;
    dbus_connection_get_socket(connection_->bus, &socket);
    for (;;) {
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
