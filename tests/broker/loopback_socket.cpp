/*
 * Opens a listening TCP socket on one address family's loopback and reads back the port it was
 * given, so that a test can connect without a fixed port.
 */
#include "loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

namespace varnel::test {

Socket::~Socket()
{
    if (fd_ >= 0)
        close(fd_);
}

LoopbackListener::LoopbackListener(int family) : socket_(::socket(family, SOCK_STREAM, 0))
{
    if (family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address_);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length_ = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address_);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        length_ = sizeof v6;
    }
    // The port is still 0 here, which lets the kernel choose; getsockname then writes the chosen
    // one into address_. The first call that fails ends the chain and leaves ready_ false.
    auto* address = reinterpret_cast<sockaddr*>(&address_);
    ready_ = socket_.fd() >= 0 && bind(socket_.fd(), address, length_) == 0 && listen(socket_.fd(), 4) == 0 &&
             getsockname(socket_.fd(), address, &length_) == 0;
}

int LoopbackListener::port() const
{
    return ntohs(address_.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(address_).sin_port
                                               : reinterpret_cast<const sockaddr_in6&>(address_).sin6_port);
}

bool NoDelayIsSet(int fd)
{
    int value = 0;
    socklen_t length = sizeof value;
    // A failed query counts as not set.
    return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0;
}

} // namespace varnel::test
