#pragma once

namespace varnel::remoting {

// A bus reached over TCP (a forwarded port, say) carries each call as a few small writes;
// with Nagle's algorithm the second one waits for the peer's delayed acknowledgement, some
// 40 ms, so every call costs that much whatever its size. This sends small writes at once.
// tcp_connect.cpp calls it on every socket that the process connects.

// Sets TCP_NODELAY when fd is an IPv4 or IPv6 socket; other sockets are left as they are.
// Returns whether the option is now set.
bool SendSmallWritesAtOnce(int fd);

} // namespace varnel::remoting
