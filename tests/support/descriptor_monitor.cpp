/*
 * Counts, on a background thread, the messages other than signals that carry descriptors. It needs
 * two connections because one that has become a monitor may no longer send: the marker connection
 * sends numbered signals, and Watch() reports their numbers as they come by on the monitor.
 * CatchUp() uses that round trip to know that the count covers what went before.
 */
#include "support/descriptor_monitor.h"

#include "support/monitor_connection.h"
#include "support/wait_until.h"

#include <dbus/dbus.h>

#include <stdexcept>

namespace varnel::test {
namespace {

constexpr char kMarkInterface[] = "org.varnel.Test.Monitor";
constexpr char kMarkMember[] = "Mark";

} // namespace

struct DescriptorMonitor::Connections {
    DBusConnection* monitor = nullptr;
    DBusConnection* marker = nullptr;
};

DescriptorMonitor::DescriptorMonitor(const std::string& address) : connections_(std::make_unique<Connections>())
{
    connections_->marker = OpenPrivateConnection(address);
    connections_->monitor = OpenPrivateConnection(address);
    try {
        BecomeMonitor(connections_->monitor);
    } catch (...) {
        ClosePrivateConnection(connections_->monitor);
        ClosePrivateConnection(connections_->marker);
        throw;
    }
    thread_ = std::thread(&DescriptorMonitor::Watch, this);
}

DescriptorMonitor::~DescriptorMonitor()
{
    stop_ = true;
    // Watch() waits at most 50 ms in a read before it looks at stop_ again, and the monitor
    // connection may be closed only once it has returned.
    thread_.join();
    ClosePrivateConnection(connections_->monitor);
    ClosePrivateConnection(connections_->marker);
}

bool DescriptorMonitor::CatchUp()
{
    // Marks count up from 1, so a late one cannot end a later wait: when mark 1 arrives, a call
    // waiting for mark 2 goes on waiting.
    const dbus_uint32_t mark = ++marksSent_;
    DBusMessage* signal = dbus_message_new_signal("/", kMarkInterface, kMarkMember);
    dbus_message_append_args(signal, DBUS_TYPE_UINT32, &mark, DBUS_TYPE_INVALID);
    dbus_connection_send(connections_->marker, signal, nullptr);
    dbus_message_unref(signal);
    // Sending only queues the signal; the flush writes it out, as no loop drives this connection.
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
