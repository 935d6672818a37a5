#pragma once

#include <QDBusConnection>

#include <cstdint>

namespace varnel::remoting {

// What this process has sent on a connection and the bus daemon has not yet taken: libdbus
// keeps it, and nothing else bounds it once the daemon stops reading (it is stopped, or it
// holds its limit of what this process sent). Answering stops while it is full.
class OutgoingQueue {
public:
    // Two replies at the inline limit (32 MiB); a daemon that reads keeps it near empty.
    static constexpr uint64_t kBytes = uint64_t{64} << 20;
    // Each is a descriptor of this process's own, which has 1024 at least.
    static constexpr uint64_t kDescriptors = 64;

    explicit OutgoingQueue(const QDBusConnection& connection) : connection_(connection) {}

    // From any thread.
    bool Full() const;

private:
    QDBusConnection connection_;
};

} // namespace varnel::remoting
