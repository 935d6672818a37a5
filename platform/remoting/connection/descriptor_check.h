#pragma once

#include <dbus/dbus.h>

#include <sys/types.h>

#include <memory>

namespace varnel::remoting {

// Whether this process may pass descriptors over the bus at all: VARNEL_PASS_DESCRIPTORS=0
// keeps every value inline, as on a link that drops them.
bool DescriptorPassingAllowed();

// libdbus agrees with the daemon to pass descriptors on any unix socket, but a forwarded
// one (ssh) carries the bytes and drops the descriptors, and the daemon then ends the
// connection that sent one. So a connection is trusted with them only once one has crossed
// it both ways: a unicast signal to the connection's own unique name, carrying a small
// sealed memfd, goes to the daemon and comes back. Sent right after Hello, it is back before
// the answers to the calls sent after it, and costs no round trip of its own.
class DescriptorCheck {
public:
    // The check for the connection named uniqueName; none when no memfd can be had.
    static std::unique_ptr<DescriptorCheck> Make(const char* uniqueName);
    ~DescriptorCheck();
    DescriptorCheck(const DescriptorCheck&) = delete;
    DescriptorCheck& operator=(const DescriptorCheck&) = delete;

    // The signal to send, owned by the check.
    DBusMessage* signal() const { return signal_; }
    // Whether message is a check's signal, this one's or not: the receiver keeps them from
    // everything else it serves.
    static bool IsCheckSignal(DBusMessage* message);
    // Whether message is this check come back with its descriptor: the memfd sent.
    bool CameBack(DBusMessage* message) const;

private:
    DescriptorCheck(DBusMessage* signal, dev_t device, ino_t inode) : signal_(signal), device_(device), inode_(inode) {}

    DBusMessage* signal_;
    dev_t device_;
    ino_t inode_;
};

} // namespace varnel::remoting
