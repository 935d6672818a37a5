// The intake frees the calls it took on QtDBus's thread for the connection, and a blocking
// call's reply is watched there, which both find through connection.interface(), as QtDBus
// 6.4 keeps that object there without saying so. These fail when a Qt release moves it: the object is on a running thread apart
// from the application's, and a call handed off is freed on that thread.
#include "remoting/serving/connection_thread.h"

#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace varnel::test {
namespace {

using remoting::ConnectionThread;

QDBusConnection SessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    EXPECT_TRUE(bus.isConnected()) << "the tests run on a session bus of their own";
    return bus;
}

TEST(ConnectionThread, QtDBusKeepsTheConnectionsInterfaceOnARunningThreadApartFromTheApplications)
{
    const QDBusConnection bus = SessionBus();
    const QObject* anchor = bus.interface();
    ASSERT_NE(anchor, nullptr);
    EXPECT_NE(anchor->thread(), QCoreApplication::instance()->thread());
    EXPECT_NE(anchor->thread(), QThread::currentThread());
    EXPECT_TRUE(anchor->thread()->isRunning());
}

TEST(ConnectionThread, AHandedOffCallIsFreedOnTheConnectionsThread)
{
    const QDBusConnection bus = SessionBus();
    ASSERT_NE(bus.interface(), nullptr);
    ConnectionThread connectionThread;
    connectionThread.Attach(bus);
    std::atomic<QThread*> freedOn = nullptr;
    auto held = std::shared_ptr<QDBusMessage>(
        new QDBusMessage(QDBusMessage::createSignal(QStringLiteral("/"), QStringLiteral("org.varnel.Test"),
                                                    QStringLiteral("Held"))),
        [&freedOn](QDBusMessage* message) {
            delete message;
            freedOn = QThread::currentThread();
        });
    connectionThread.Free(std::move(held));
    ASSERT_TRUE(WaitUntil([&] { return freedOn.load() != nullptr; }));
    EXPECT_EQ(freedOn.load(), bus.interface()->thread());
    EXPECT_NE(freedOn.load(), QThread::currentThread());
}

} // namespace
} // namespace varnel::test
