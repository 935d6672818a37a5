#pragma once

#include "remoting/running_object_table.h"

#include <QDBusConnection>
#include <QStringList>

#include <optional>
#include <vector>

namespace varnel::remoting {

// Asking many hosts at once: every call goes out before any reply is awaited, so a host
// that does not answer costs the others nothing and the whole at most one bound.

// What the bus daemon tells of each of names' process, in the same order; nothing for a
// name it cannot tell of (over TCP) or that has gone.
std::vector<std::optional<uint32_t>> DaemonProcessIds(const QDBusConnection& connection, const QStringList& names);

// Of hosts, those that may be the process processId: the daemon says so, or cannot tell.
QStringList HostsOfProcess(const QDBusConnection& connection, const QStringList& hosts, uint32_t processId);

struct HostListing {
    std::vector<RunningObjectInfo> entries;
    std::vector<SilentHost> silent;
};

// The List of each of hosts, waiting for none longer than ListingBound(). A host that
// answers nothing in time is silent; one that left or refuses has nothing to add.
HostListing ListHosts(const QDBusConnection& connection, const QStringList& hosts);

// A host that is alive answers a List at once; the broker's CallTimeout when shorter.
std::chrono::milliseconds ListingBound();

} // namespace varnel::remoting
