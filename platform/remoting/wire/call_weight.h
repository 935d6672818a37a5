#pragma once

#include <QDBusMessage>

#include <cstdint>

namespace varnel::remoting {

// What a message carries that its receiver holds while the message waits: the bytes of its
// arguments as they travel, the file descriptors among them, and the size of the files
// (sealed memfds) that those descriptors stand for.
struct CallWeight {
    uint64_t bytes = 0;
    uint64_t descriptors = 0;
    uint64_t sharedBytes = 0;

    CallWeight& operator+=(const CallWeight& other)
    {
        bytes += other.bytes;
        descriptors += other.descriptors;
        sharedBytes += other.sharedBytes;
        return *this;
    }
    CallWeight& operator-=(const CallWeight& other)
    {
        bytes -= other.bytes;
        descriptors -= other.descriptors;
        sharedBytes -= other.sharedBytes;
        return *this;
    }
    bool operator==(const CallWeight&) const = default;
};

// The weight of a received call or of a reply made here. Whoever answers the call still
// reads every argument from its start: the walk reads copies, which QDBusArgument detaches.
CallWeight WeighMessage(const QDBusMessage& message);
// The weight of one of a message's arguments, or of what a received variant holds.
CallWeight WeighArgument(const QVariant& argument);

// The weight of one descriptor: 4 bytes on the wire, and the size of the shared memory it
// stands for (a memfd: what has seals); nothing is asked of any other kind of file.
CallWeight WeighDescriptor(int fd);

} // namespace varnel::remoting
