#pragma once

#include <QDBusMessage>

#include <cstdint>

namespace varnel::remoting {

// What a message carries that its receiver holds while the message waits: the bytes of its
// arguments as they travel, and the file descriptors among them.
struct CallWeight {
    uint64_t bytes = 0;
    uint64_t descriptors = 0;

    CallWeight& operator+=(const CallWeight& other)
    {
        bytes += other.bytes;
        descriptors += other.descriptors;
        return *this;
    }
    CallWeight& operator-=(const CallWeight& other)
    {
        bytes -= other.bytes;
        descriptors -= other.descriptors;
        return *this;
    }
    bool operator==(const CallWeight&) const = default;
};

// The weight of a received call or of a reply made here. Whoever answers the call still
// reads every argument from its start: the walk reads copies, which QDBusArgument detaches.
CallWeight WeighMessage(const QDBusMessage& message);

} // namespace varnel::remoting
