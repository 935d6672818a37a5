#include "support/descriptor_monitor.h"

#include "support/wait_until.h"

#include <dbus/dbus.h>

#include <stdexcept>

namespace varnel::test {
namespace {

constexpr char kMarkInterface[] = "org.varnel.Test.Monitor";
constexpr char kMarkMember[] = "Mark";

DBusConnection* Open(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (connection && !dbus_bus_register(connection, &error)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
    const std::string reason = error.message ? error.message : "";
    dbus_error_free(&error);
    if (!connection)
        throw std::runtime_error("cannot connect to " + address + ": " + reason);
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    return connection;
}

void Close(DBusConnection* connection)
{
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

void BecomeMonitor(DBusConnection* connection)
{
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                     "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
    const char** noRules = nullptr;
    const dbus_uint32_t flags = 0;
    dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &noRules, 0, DBUS_TYPE_UINT32, &flags,
                             DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 5000, &error);
    dbus_message_unref(call);
    const std::string reason = error.message ? error.message : "";
    dbus_error_free(&error);
    if (!reply)
        throw std::runtime_error("the bus refused a monitor: " + reason);
    dbus_message_unref(reply);
}

} // namespace

struct DescriptorMonitor::Connections {
    DBusConnection* monitor = nullptr;
    DBusConnection* marker = nullptr;
};

DescriptorMonitor::DescriptorMonitor(const std::string& address) : connections_(std::make_unique<Connections>())
{
    connections_->marker = Open(address);
    connections_->monitor = Open(address);
    try {
        BecomeMonitor(connections_->monitor);
    } catch (...) {
        Close(connections_->monitor);
        Close(connections_->marker);
        throw;
    }
    thread_ = std::thread(&DescriptorMonitor::Watch, this);
}

DescriptorMonitor::~DescriptorMonitor()
{
    stop_ = true;
    thread_.join();
    Close(connections_->monitor);
    Close(connections_->marker);
}

bool DescriptorMonitor::CatchUp()
{
    const dbus_uint32_t mark = ++marksSent_;
    DBusMessage* signal = dbus_message_new_signal("/", kMarkInterface, kMarkMember);
    dbus_message_append_args(signal, DBUS_TYPE_UINT32, &mark, DBUS_TYPE_INVALID);
    dbus_connection_send(connections_->marker, signal, nullptr);
    dbus_message_unref(signal);
    dbus_connection_flush(connections_->marker);
    return WaitUntil([&] { return marksSeen_.load() >= mark; }, std::chrono::seconds(10));
}

void DescriptorMonitor::Watch()
{
    while (!stop_ && dbus_connection_read_write(connections_->monitor, 50)) {
        while (DBusMessage* message = dbus_connection_pop_message(connections_->monitor)) {
            if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL && dbus_message_contains_unix_fds(message))
                ++withDescriptors_;
            dbus_uint32_t mark = 0;
            if (dbus_message_is_signal(message, kMarkInterface, kMarkMember) &&
                dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &mark, DBUS_TYPE_INVALID))
                marksSeen_ = mark;
            dbus_message_unref(message);
        }
    }
}

} // namespace varnel::test
