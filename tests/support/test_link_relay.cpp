/*
 * Checks LinkRelay from a client's side, with QtDBus connections made through a relay to the
 * session bus. Each test starts its own relay on the bus that DBUS_SESSION_BUS_ADDRESS names,
 * connects with ThroughRelay and then looks at call replies, byte counts, elapsed time or the loss
 * of the connection. The relay is declared before the connection, so it outlives it. The variable
 * must name a running bus before the tests start.
 */
#include "support/link_relay.h"
#include "support/wait_until.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using varnel::test::LinkRelay;

QString BusAddress() { return QString::fromUtf8(std::getenv("DBUS_SESSION_BUS_ADDRESS")); }

// A private connection through the relay, gone with the test.
class ThroughRelay {
public:
    // connectToBus returns the existing connection when the name is taken, so two ThroughRelay
    // objects must not live at once: the second would not go through its own relay.
    explicit ThroughRelay(const LinkRelay& relay)
        : connection_(QDBusConnection::connectToBus(QString::fromStdString(relay.address()), name_))
    {
    }
    ~ThroughRelay() { QDBusConnection::disconnectFromBus(name_); }
    QDBusConnection& operator*() { return connection_; }
    QDBusConnection* operator->() { return &connection_; }

private:
    // Declared before connection_, whose initializer reads it.
    QString name_ = QStringLiteral("through-relay");
    QDBusConnection connection_;
};

QDBusMessage GetId(QDBusConnection& connection)
{
    return connection.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
}

class LinkRelayListening : public ::testing::TestWithParam<LinkRelay::Listen> {};

TEST_P(LinkRelayListening, CarriesCallsBothWaysAndCountsTheirBytes)
{
    LinkRelay relay(BusAddress().toStdString(), GetParam());
    ThroughRelay connection(relay);
    ASSERT_TRUE(connection->isConnected()) << connection->lastError().message().toStdString();
    const QDBusMessage reply = GetId(*connection);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // A bus id is 128 bits written as 32 hex digits, so a whole reply came through.
    EXPECT_EQ(reply.arguments().value(0).toString().size(), 32);
    EXPECT_GT(relay.bytesToBus(), 0u);
    EXPECT_GT(relay.bytesToClients(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Transports, LinkRelayListening,
                         ::testing::Values(LinkRelay::Listen::UnixSocket, LinkRelay::Listen::LoopbackTcp),
                         [](const auto& info) {
                             return info.param == LinkRelay::Listen::UnixSocket ? "UnixSocket" : "LoopbackTcp";
                         });

TEST(LinkRelay, HoldsEachDirectionBackByItsDelay)
{
    LinkRelay relay(BusAddress().toStdString(), LinkRelay::Listen::UnixSocket, 50ms);
    ThroughRelay connection(relay);
    ASSERT_TRUE(connection->isConnected());
    QElapsedTimer timer;
    // Started once the connection is up, so that the round trips of authentication do not count;
    // the one call then costs at least 50 + 50 ms.
    timer.start();
    ASSERT_EQ(GetId(*connection).type(), QDBusMessage::ReplyMessage);
    EXPECT_GE(timer.elapsed(), 100); // there and back
}

// As over ssh: the daemon agreed to take descriptors, the relay drops them, and the daemon
// ends a connection whose message lacks the descriptors it announced.
TEST(LinkRelay, DropsDescriptorsAndSoTheConnectionThatSendsOne)
{
    LinkRelay relay(BusAddress().toStdString(), LinkRelay::Listen::UnixSocket);
    ThroughRelay connection(relay);
    ASSERT_TRUE(connection->connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing);
    const int memfd = memfd_create("relay-test", MFD_CLOEXEC);
    ASSERT_GE(memfd, 0);
    // To the daemon itself: QtDBus would answer a call to its own name without the bus.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/"),
                                                       QStringLiteral("org.example.None"), QStringLiteral("Take"));
    call << QVariant::fromValue(QDBusUnixFileDescriptor(memfd));
    // QDBusUnixFileDescriptor holds a duplicate, so the test's own descriptor can go before the
    // call.
    close(memfd);
    // The reply is not looked at, and 5 s bound the wait for it; what counts is the disconnection
    // checked next.
    connection->call(call, QDBus::Block, 5000);
    EXPECT_TRUE(varnel::test::WaitUntil([&] { return !connection->isConnected(); }, 5s));
}

TEST(LinkRelay, CutLinksEndsEveryConnectionAndTakesNewOnes)
{
    LinkRelay relay(BusAddress().toStdString(), LinkRelay::Listen::UnixSocket);
    {
        // The block ends the first connection and frees its name; otherwise the later ThroughRelay
        // would be handed the cut connection.
        ThroughRelay connection(relay);
        ASSERT_TRUE(connection->isConnected());
        relay.CutLinks();
        EXPECT_TRUE(varnel::test::WaitUntil([&] { return !connection->isConnected(); }, 5s));
    }
    ThroughRelay again(relay);
    EXPECT_EQ(GetId(*again).type(), QDBusMessage::ReplyMessage);
}

} // namespace
