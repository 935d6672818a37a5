// libdbus connects to a TCP bus and authenticates inside its own calls, before QtDBus hands
// out the socket: the last line of authentication and the Hello that follows it are two
// small writes, and with Nagle's algorithm the second waits some 40 ms for the daemon's
// delayed acknowledgement of the first. Nothing of libdbus or QtDBus lets us reach the
// socket in between, so this program's connect() is ours: it connects as libc does, then,
// on an IPv4 or IPv6 stream socket bound for a TCP port of the session bus's address (and
// on no other socket), sets TCP_NODELAY before anyone can write. libdbus calls connect()
// through the dynamic linker, which finds a program's own definition before libc's (or a
// sanitizer's, which RTLD_NEXT then reaches in turn). So it goes into our programs only,
// never into a library, where it would replace connect() in whatever program links that.
#include "bus_probe.h"
#include "tcp_options.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

using Connect = int (*)(int, const sockaddr*, socklen_t);

Connect NextConnect()
{
    static const auto next = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    return next;
}

} // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t length)
{
    const Connect next = NextConnect();
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    const int result = next(fd, address, length);
    // A non-blocking connect is still under way; the option holds for when it completes.
    const int saved = errno;
    using namespace varnel::remoting;
    if (IsStreamTo(fd, address, length, TcpPortsOf(SessionBusAddress())))
        SendSmallWritesAtOnce(fd);
    errno = saved;
    return result;
}
