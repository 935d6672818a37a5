// The socket option that keeps a call over a TCP bus from waiting for delayed
// acknowledgements: set on IPv4 and IPv6 stream sockets, and nowhere else.
#include "broker/remoting/tcp_options.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace varnel::test {
namespace {

using remoting::SendSmallWritesAtOnce;

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

// A stream socket of the family connected to a listener on that family's loopback, as a
// bus connection is once made; -1 when the machine has no such loopback.
int ConnectedOnLoopback(int family)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        length = sizeof v6;
    }
    const Socket listener(socket(family, SOCK_STREAM, 0));
    if (listener.fd() < 0 || bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener.fd(), 1) != 0 ||
        getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    const int fd = socket(family, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool NoDelayIsSet(int fd)
{
    int value = 0;
    socklen_t length = sizeof value;
    return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0;
}

struct FamilyCase {
    const char* name;
    int family;
};

void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.name; }

class OnLoopbackTcp : public testing::TestWithParam<FamilyCase> {};

TEST_P(OnLoopbackTcp, SetsNoDelay)
{
    const Socket connected(ConnectedOnLoopback(GetParam().family));
    if (connected.fd() < 0)
        GTEST_SKIP() << "no " << GetParam().name << " loopback here";
    ASSERT_FALSE(NoDelayIsSet(connected.fd())) << "a new socket already has it; the test proves nothing";
    EXPECT_TRUE(SendSmallWritesAtOnce(connected.fd()));
    EXPECT_TRUE(NoDelayIsSet(connected.fd()));
}

INSTANTIATE_TEST_SUITE_P(Families, OnLoopbackTcp,
                         testing::Values(FamilyCase{"ipv4", AF_INET}, FamilyCase{"ipv6", AF_INET6}),
                         RowName{});

TEST(SendSmallWritesAtOnce, LeavesAUnixSocketAsItIs)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const Socket one(pair[0]);
    const Socket other(pair[1]);
    errno = 0;
    EXPECT_FALSE(SendSmallWritesAtOnce(one.fd()));
    // It asked only what the socket is, and tried nothing that failed.
    EXPECT_EQ(errno, 0);
}

TEST(SendSmallWritesAtOnce, RefusesWhatIsNoStreamSocket)
{
    const Socket datagram(socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_GE(datagram.fd(), 0);
    EXPECT_FALSE(SendSmallWritesAtOnce(datagram.fd()));
    EXPECT_FALSE(SendSmallWritesAtOnce(-1));
}

} // namespace
} // namespace varnel::test
