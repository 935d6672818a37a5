#include "outgoing_queue.h"

#include <dbus/dbus.h>

namespace varnel::remoting {

bool OutgoingQueue::Full() const
{
    auto* bus = static_cast<DBusConnection*>(connection_.internalPointer());
    if (!bus)
        return false;
    return static_cast<uint64_t>(dbus_connection_get_outgoing_size(bus)) >= kBytes ||
           static_cast<uint64_t>(dbus_connection_get_outgoing_unix_fds(bus)) >= kDescriptors;
}

} // namespace varnel::remoting
