// The programs' own connect() (remoting/connection/tcp_connect.cpp), linked into this test as into
// them: a TCP socket sends small writes at once from the moment it is connected, before
// libdbus could write its first byte, and connect() otherwise answers as libc's does.
#include "loopback_socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace varnel::test {
namespace {

class ConnectOnLoopbackTcp : public testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override
    {
        if (!listener_.ready())
            GTEST_SKIP() << "no " << GetParam().name << " loopback here";
    }

    LoopbackListener listener_{GetParam().family};
};

TEST_P(ConnectOnLoopbackTcp, LeavesTheSocketSendingSmallWritesAtOnce)
{
    const Socket client(socket(GetParam().family, SOCK_STREAM, 0));
    ASSERT_FALSE(NoDelayIsSet(client.fd())) << "a new socket already has it; the test proves nothing";
    ASSERT_EQ(connect(client.fd(), listener_.address(), listener_.length()), 0) << strerror(errno);
    EXPECT_TRUE(NoDelayIsSet(client.fd()));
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
