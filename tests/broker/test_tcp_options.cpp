// The socket option that keeps a call over a TCP bus from waiting for delayed
// acknowledgements: set on IPv4 and IPv6 stream sockets, and nowhere else; and the TCP
// ports of a bus address, the only ones our programs' connect() sets it for.
#include "loopback_socket.h"
#include "remoting/connection/tcp_options.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace varnel::test {
namespace {

using remoting::SendSmallWritesAtOnce;
using remoting::TcpPortsOf;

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

struct PortsCase {
    const char* name;
    const char* address;
    std::vector<uint16_t> ports;
};

void PrintTo(const PortsCase& c, std::ostream* os) { *os << c.address; }

class BusAddressPorts : public testing::TestWithParam<PortsCase> {};

TEST_P(BusAddressPorts, AreThoseOfItsTcpTransports)
{
    EXPECT_EQ(TcpPortsOf(GetParam().address), GetParam().ports);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, BusAddressPorts,
    testing::Values(PortsCase{"Unix", "unix:path=/run/user/1000/bus", {}},
                    PortsCase{"Tcp", "tcp:host=localhost,port=4711", {4711}},
                    PortsCase{"PortFirst", "tcp:port=4711,host=127.0.0.1,family=ipv4", {4711}},
                    PortsCase{"NonceTcpAfterUnix", "unix:path=/run/bus;nonce-tcp:host=h,port=80,noncefile=/n", {80}},
                    PortsCase{"Several", "tcp:host=a,port=1;tcp:host=b,port=65535", {1, 65535}},
                    PortsCase{"NoPort", "tcp:host=localhost", {}},
                    PortsCase{"PortTooLarge", "tcp:host=localhost,port=65536", {}},
                    PortsCase{"PortNotANumber", "tcp:host=localhost,port=4711x", {}},
                    PortsCase{"PortOfAnotherTransport", "unixexec:path=/bin/x,port=4711", {}},
                    PortsCase{"Empty", "", {}}),
    RowName{});

} // namespace
} // namespace varnel::test
