#include "connection_limits.h"

#include "remoting/wire/wire_codec.h"

#include <dbus/dbus.h>

namespace varnel::remoting {
namespace {

// Calls read but not yet weighed or refused: a few of the largest inline calls, and a few
// dozen descriptors.
constexpr uint64_t kBytesInPassing = 4 * kInlineLimit;
constexpr uint64_t kDescriptorsInPassing = 64;

} // namespace

void LimitUnreadMessages(const QDBusConnection& connection, const IntakeBounds& bounds)
{
    auto* bus = static_cast<DBusConnection*>(connection.internalPointer());
    if (!bus)
        return;
    dbus_connection_set_max_received_size(bus, static_cast<long>(bounds.bytesOfAll + kBytesInPassing));
    dbus_connection_set_max_received_unix_fds(bus, static_cast<long>(bounds.descriptorsOfAll + kDescriptorsInPassing));
}

} // namespace varnel::remoting
