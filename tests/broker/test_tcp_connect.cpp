// The programs' own connect() (remoting/connection/tcp_connect.cpp), linked into this test as
// into them: a TCP socket to the session bus's port sends small writes at once from the
// moment it is connected, before libdbus could write its first byte; every other socket is
// left as it is, and connect() answers as libc's does.
#include "loopback_socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace varnel::test {
namespace {

// The session bus's address names a TCP port while it lives.
class BusAddress {
public:
    explicit BusAddress(const std::string& address)
    {
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            previous_ = old;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~BusAddress()
    {
        if (previous_)
            setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    std::optional<std::string> previous_;
};

std::string TcpAddress(int port) { return "unix:path=/nowhere;tcp:host=localhost,port=" + std::to_string(port); }

class ConnectOnLoopbackTcp : public testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override
    {
        if (!listener_.ready())
            GTEST_SKIP() << "no " << GetParam().name << " loopback here";
    }

    LoopbackListener listener_{GetParam().family};
    BusAddress bus_{TcpAddress(listener_.port())};
};

TEST_P(ConnectOnLoopbackTcp, LeavesTheSocketSendingSmallWritesAtOnce)
{
    const Socket client(socket(GetParam().family, SOCK_STREAM, 0));
    ASSERT_FALSE(NoDelayIsSet(client.fd())) << "a new socket already has it; the test proves nothing";
    ASSERT_EQ(connect(client.fd(), listener_.address(), listener_.length()), 0) << strerror(errno);
    EXPECT_TRUE(NoDelayIsSet(client.fd()));
}

TEST_P(ConnectOnLoopbackTcp, LeavesASocketToAnotherPortAsItIs)
{
    const BusAddress elsewhere(TcpAddress(listener_.port() == 9 ? 10 : 9));
    const Socket client(socket(GetParam().family, SOCK_STREAM, 0));
    ASSERT_EQ(connect(client.fd(), listener_.address(), listener_.length()), 0) << strerror(errno);
    EXPECT_FALSE(NoDelayIsSet(client.fd()));
}

TEST_P(ConnectOnLoopbackTcp, SetsItOnAConnectionStillUnderWay)
{
    const Socket client(socket(GetParam().family, SOCK_STREAM | SOCK_NONBLOCK, 0));
    errno = 0;
    const int result = connect(client.fd(), listener_.address(), listener_.length());
    ASSERT_TRUE(result == 0 || errno == EINPROGRESS) << strerror(errno);
    EXPECT_TRUE(NoDelayIsSet(client.fd()));
}

INSTANTIATE_TEST_SUITE_P(Families, ConnectOnLoopbackTcp, testing::ValuesIn(kLoopbackFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectOfOurPrograms, KeepsTheErrorOfAFailedConnect)
{
    // A datagram socket asked to reach another family's address: connect() fails, and
    // the option, which a datagram socket has not, fails after it with an error of its own.
    const Socket datagram(socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_GE(datagram.fd(), 0);
    sockaddr_in6 elsewhere{};
    elsewhere.sin6_family = AF_INET6;
    elsewhere.sin6_addr = in6addr_loopback;
    elsewhere.sin6_port = htons(9);
    errno = 0;
    EXPECT_EQ(connect(datagram.fd(), reinterpret_cast<const sockaddr*>(&elsewhere), sizeof elsewhere), -1);
    EXPECT_EQ(errno, EAFNOSUPPORT) << strerror(errno);
}

} // namespace
} // namespace varnel::test
