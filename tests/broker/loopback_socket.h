#pragma once

#include <sys/socket.h>

#include <ostream>

namespace varnel::test {

// Owns a descriptor and closes it.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

// A stream socket listening on the family's loopback (AF_INET or AF_INET6), at a port of
// the kernel's choosing; not ready when the machine has no such loopback.
class LoopbackListener {
public:
    explicit LoopbackListener(int family);

    bool ready() const { return ready_; }
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&address_); }
    int port() const;
    socklen_t length() const { return length_; }

private:
    Socket socket_;
    sockaddr_storage address_{};
    socklen_t length_ = 0;
    bool ready_ = false;
};

bool NoDelayIsSet(int fd);

struct FamilyCase {
    const char* name;
    int family;
};

inline void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.name; }

inline constexpr FamilyCase kLoopbackFamilies[] = {{"ipv4", AF_INET}, {"ipv6", AF_INET6}};

} // namespace varnel::test
