#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace varnel::remoting {

// A bus reached over TCP (a forwarded port, say) carries each call as a few small writes;
// with Nagle's algorithm the second one waits for the peer's delayed acknowledgement, some
// 40 ms. This sends small writes at once. tcp_connect.cpp calls it on the sockets that our
// programs connect to the session bus's TCP port.

// Sets TCP_NODELAY when fd is an IPv4 or IPv6 socket; other sockets are left as they are.
// Returns whether the option is now set.
bool SendSmallWritesAtOnce(int fd);

// The ports of the TCP transports (tcp:, nonce-tcp:) that a D-Bus address lists, as in
// "unix:path=/run/bus;tcp:host=localhost,port=4711".
std::vector<uint16_t> TcpPortsOf(std::string_view address);

// Whether fd, asked to connect to destination, is an IPv4 or IPv6 stream socket bound for
// one of ports.
bool IsStreamTo(int fd, const sockaddr* destination, socklen_t length, const std::vector<uint16_t>& ports);

} // namespace varnel::remoting
