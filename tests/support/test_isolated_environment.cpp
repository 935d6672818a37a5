/*
 * Checks that the private bus and data folder are in force for the running program, and that
 * WaitUntil reports both success and timeout. main registers the environment before it makes the
 * application, and the tests reach it through one global pointer.
 */
#include "support/isolated_environment.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

// Stays null when the program only lists its tests; no test body runs then.
varnel::test::IsolatedEnvironment* environment = nullptr;

TEST(IsolatedEnvironment, SessionBusIsTheTestsOwnAndReachable)
{
    ASSERT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), environment->bus().address().c_str());
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    // A fresh daemon knows only itself and this one client.
    const QStringList names = bus.interface()->registeredServiceNames().value();
    // Unique connection names begin with a colon, so the filter drops well-known names such as
    // org.freedesktop.DBus.
    EXPECT_EQ(names.filter(QStringLiteral(":")).size(), 1) << names.join(' ').toStdString();
}

TEST(IsolatedEnvironment, DataHomeIsAFreshEmptyFolder)
{
    const std::filesystem::path home = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(home, environment->dataHome().path());
    ASSERT_TRUE(std::filesystem::is_directory(home));
    EXPECT_TRUE(std::filesystem::is_empty(home));
}

TEST(WaitUntil, ReportsWhetherTheConditionHeldWithinTheBound)
{
    using namespace std::chrono_literals;
    int polls = 0;
    EXPECT_TRUE(varnel::test::WaitUntil([&] { return ++polls == 3; }, 5s));
    // The condition turns true on its third call and must not be called again after that.
    EXPECT_EQ(polls, 3);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(varnel::test::WaitUntil([] { return false; }, 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    environment = varnel::test::IsolateTestProgram();
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
