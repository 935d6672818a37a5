// The real host on a virtual display, repainting every grid it is sent, under many clients
// at once and under clients and hosts that fail. Every write is whole or refused, no
// client waits past a stated bound, and afterwards the host holds nothing for the clients
// and its memory is back near where it started.
#include "client_process.h"
#include "repainting_host.h"

#include "support/wait_until.h"

#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "remoting/get_object.h"
#include "remoting/wire/names_and_paths.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <signal.h>

namespace varnel::load {
namespace {

using namespace std::chrono_literals;

constexpr int kClients = 32;
// Clients that each send their writes at once on one connection, and how many.
constexpr int kPipelines = 4;
constexpr int kPipelinedWrites = 16;
#ifdef VARNEL_SANITIZED
constexpr int kRounds = 2;                      // each call is several times slower
constexpr qint64 kMemoryMarginKb = 384 * 1024; // the sanitizer holds freed memory back
#else
constexpr int kRounds = 6;
constexpr qint64 kMemoryMarginKb = 64 * 1024;  // about fifty of the host's grids
#endif
// Far above a whole client's run on a loaded two-core machine: a client past it hangs.
constexpr auto kClientBound = 240s;
// Well below the 30 s call timeout: the error must come from the host's end, not the clock.
constexpr auto kErrorBound = 10s;
constexpr int32_t kLastValue = 0x336699;

// The objects the process shows below the objects path.
int ExportedObjects(const QString& busName)
{
    QDBusMessage call = QDBusMessage::createMethodCall(busName, remoting::kObjectsPath,
                                                       remoting::kIntrospectableInterface, QStringLiteral("Introspect"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString().count(QLatin1String("<node name=")) : -1;
}

bool Uniform(const PixelGrid& grid)
{
    const SAFEARRAY* array = grid.array();
    const auto* elements = array ? static_cast<const int32_t*>(array->pvData) : nullptr;
    const uint64_t count = array ? SafeArrayElementCount(array) : 0;
    for (uint64_t i = 1; i < count; ++i)
        if (elements[i] != elements[0])
            return false;
    return count > 0;
}

using HostUnderLoad = RepaintingHost;

TEST_F(HostUnderLoad, ManyClientsWriteWholeGridsWhileOneIsKilledMidWriteAndOneStopsReading)
{
    // One client first, so that the figure to come back to includes what the first call sets up.
    {
        ClientProcess first(GridWrites{.id = 1, .rounds = 1});
        ASSERT_TRUE(first.WaitForSuccess(kClientBound)) << first.Output().toStdString();
    }
    const qint64 residentBefore = ResidentKilobytes(hostPid_);
    ASSERT_GT(residentBefore, 0);

    ClientProcess killed(GridWrites{.id = 98, .rounds = 1000, .width = 2000, .height = 1500});
    ClientProcess stopped(GridWrites{.id = 99, .rounds = 1000});
    std::vector<std::unique_ptr<ClientProcess>> clients;
    for (int id = 1; id <= kClients; ++id)
        clients.push_back(std::make_unique<ClientProcess>(GridWrites{.id = id, .rounds = kRounds}));
    ASSERT_TRUE(killed.WaitForLine(QStringLiteral("writing"), kClientBound)) << killed.Output().toStdString();
    ASSERT_TRUE(stopped.WaitForLine(QStringLiteral("writing"), kClientBound)) << stopped.Output().toStdString();
    stopped.Signal(SIGSTOP); // its replies pile up unread
    killed.Signal(SIGKILL);  // its 12 MB grids were on their way

    for (const auto& client : clients) {
        EXPECT_TRUE(client->WaitForSuccess(kClientBound)) << client->Output().toStdString();
        EXPECT_TRUE(client->Output().contains(QLatin1String("done "))) << client->Output().toStdString();
    }
    stopped.Signal(SIGKILL);

    // The host still serves and holds a whole grid; a last write is painted whole.
    EXPECT_TRUE(Uniform(PixelGrid::FromVariant(GetProperty(*GetObject(u"Varnel.MyImage"), u"ImageData"))));
    PutUniform(kLastValue);
    EXPECT_TRUE(ShowsUniform(kLastValue, QStringLiteral("7-last-write"), 20s))
        << driver_.ShotPath(QStringLiteral("7-last-write")).toStdString();

    // Opening a picture again replaces the object; the old one goes once no client holds it.
    const QString busName = BusNameOf(hostPid_);
    ASSERT_FALSE(busName.isEmpty());
    ASSERT_TRUE(driver_.OpenPicture(picture_)) << driver_.error().toStdString();
    EXPECT_TRUE(test::WaitUntil([&] { return ExportedObjects(busName) == 1; }, 20s))
        << ExportedObjects(busName) << " objects are still exported";

    EXPECT_TRUE(test::WaitUntil([&] { return ResidentKilobytes(hostPid_) <= residentBefore + kMemoryMarginKb; }, 20s))
        << "resident " << ResidentKilobytes(hostPid_) << " kB, before " << residentBefore << " kB";
    RecordProperty("resident_before_kB", std::to_string(residentBefore));
    RecordProperty("resident_after_kB", std::to_string(ResidentKilobytes(hostPid_)));

    // After all that the host still ends cleanly, its leak check included.
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

TEST_F(HostUnderLoad, PipelinedWritesFromSeveralConnectionsAreEachAnsweredWhole)
{
    std::vector<std::unique_ptr<ClientProcess>> clients;
    for (int id = 1; id <= kPipelines; ++id)
        clients.push_back(std::make_unique<ClientProcess>(PipelinedWrites{.id = id, .count = kPipelinedWrites}));
    for (const auto& client : clients) {
        EXPECT_TRUE(client->WaitForSuccess(kClientBound)) << client->Output().toStdString();
        EXPECT_TRUE(client->Output().contains(QLatin1String("done "))) << client->Output().toStdString();
    }
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

TEST_F(HostUnderLoad, AClientWaitingInACallGetsAnErrorSoonAfterTheHostIsKilled)
{
    ClientProcess waiting(WaitingRead{});
    ASSERT_TRUE(waiting.WaitForLine(QStringLiteral("holding"), kClientBound)) << waiting.Output().toStdString();
    ::kill(static_cast<pid_t>(hostPid_), SIGSTOP); // the call will find the host unable to answer
    waiting.Send("call");
    ASSERT_TRUE(waiting.WaitForLine(QStringLiteral("calling"), kClientBound)) << waiting.Output().toStdString();
    ::kill(static_cast<pid_t>(hostPid_), SIGKILL);
    EXPECT_TRUE(waiting.WaitForLine(QStringLiteral("failed "), kErrorBound)) << waiting.Output().toStdString();
    RecordProperty("client_output", waiting.Output().toStdString());
}

} // namespace
} // namespace varnel::load
