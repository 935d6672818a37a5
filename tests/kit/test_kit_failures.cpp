// varnel-client's calls end with an error a program can branch on, and within their
// bound, when the host ends or stops answering during a call and when the bus goes.
#include "error_kind.h"

#include "broker/peer_process.h"
#include "support/private_session_bus.h"

#include <varnel/picture.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <signal.h>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

// The call's error once it ends, which it must within bound.
std::optional<ErrorKind> ErrorWithin(std::future<std::optional<ErrorKind>>& call, std::chrono::seconds bound)
{
    if (call.wait_for(bound) != std::future_status::ready)
        ADD_FAILURE() << "the call did not end within " << bound.count() << " s";
    return call.get();
}

TEST(KitFailures, AHostThatEndsDuringAPutEndsIt)
{
    ImageServer server;
    ASSERT_EQ(server.Publish(1), 1u);
    server.Control(QStringLiteral("SetEventDelay"), {5000});
    Picture picture = Picture::Find();
    auto put = std::async(std::launch::async, [&] { return ErrorKindOf([&] { picture.Put(Grid(3, 2, 5)); }); });
    std::this_thread::sleep_for(300ms); // the put reaches the host, which waits in its handler
    server.process().KillHard();
    EXPECT_EQ(ErrorWithin(put, 10s), ErrorKind::NoSuchObject);
    EXPECT_EQ(ErrorKindOf([&] { picture.Get(); }), ErrorKind::NoSuchObject);
}

TEST(KitFailures, AHostThatStopsAnsweringTimesOut)
{
    ImageServer server;
    ASSERT_EQ(server.Publish(1), 1u);
    Picture picture = Picture::Find();
    picture.SetTimeout(1s);
    ASSERT_EQ(::kill(pid_t(server.process().pid()), SIGSTOP), 0);
    EXPECT_EQ(ErrorKindOf([&] { picture.Get(); }), ErrorKind::TimedOut);
    ::kill(pid_t(server.process().pid()), SIGCONT);
    picture.SetTimeout(Picture::kDefaultTimeout);
    EXPECT_EQ(picture.Get().Width(), 2) << "the picture answers again once the host goes on";
}

TEST(KitFailures, ABusThatGoesEndsAWaitingCallAtOnce)
{
    // A bus of this test's own, which it ends while the call waits on a stopped host.
    const auto bus = PrivateSessionBus::Start();
    PeerProcess server(QStringLiteral(VARNEL_IMAGE_SERVER), {QTemporaryDir().filePath(QStringLiteral("log"))});
    ASSERT_TRUE(server.firstLine().startsWith(QStringLiteral("ready ")));
    QDBusConnection control = QDBusConnection::connectToBus(QString::fromStdString(bus->address()),
                                                             QStringLiteral("kit-lost-bus"));
    QDBusMessage publish = QDBusMessage::createMethodCall(server.firstLine().mid(6), QStringLiteral("/org/varnel/test/ImageServer"),
                                                          QStringLiteral("org.varnel.Test.ImageServer"),
                                                          QStringLiteral("Publish"));
    publish.setArguments({9});
    ASSERT_EQ(control.call(publish).type(), QDBusMessage::ReplyMessage);
    Picture picture = Picture::Find();
    ASSERT_EQ(::kill(pid_t(server.pid()), SIGSTOP), 0);
    auto get = std::async(std::launch::async, [&] { return ErrorKindOf([&] { picture.Get(); }); });
    std::this_thread::sleep_for(300ms); // the get waits for the stopped host
    bus->EndDaemon();
    EXPECT_EQ(ErrorWithin(get, 2s), ErrorKind::BusLost);
    EXPECT_EQ(ErrorKindOf([&] { picture.Put(Grid(1, 1)); }), ErrorKind::BusLost);
    ::kill(pid_t(server.pid()), SIGCONT);
    QDBusConnection::disconnectFromBus(QStringLiteral("kit-lost-bus"));
}

TEST(KitFailures, ABusThatCannotBeReachedSaysWhereAndWhy)
{
    const char* const previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string kept = previous ? previous : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    std::string what;
    try {
        Picture::Find();
    } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::BusUnreachable);
        what = error.what();
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
    EXPECT_NE(what.find("unix:path=/nonexistent/bus"), std::string::npos) << what;
}

} // namespace
} // namespace varnel::test
