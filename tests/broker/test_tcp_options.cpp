// The socket option that keeps a call over a TCP bus from waiting for delayed
// acknowledgements: set on IPv4 and IPv6 stream sockets, and nowhere else.
#include "loopback_socket.h"
#include "remoting/connection/tcp_options.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace varnel::test {
namespace {

using remoting::SendSmallWritesAtOnce;

// A stream socket of the family connected to a listener on that family's loopback, as a
// bus connection is once made; -1 when the machine has no such loopback.
int ConnectedOnLoopback(int family)
{
    const LoopbackListener listener(family);
    if (!listener.ready())
        return -1;
    const int fd = socket(family, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, listener.address(), listener.length()) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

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
                         testing::ValuesIn(kLoopbackFamilies), RowName{});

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
