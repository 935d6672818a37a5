// The real host, repainting every grid it is sent, beside clients that try to hold the
// others back: one that never reads its replies, one that pipelines huge sparse writes and
// one that floods a host allowed only 1024 descriptors. Every other client's lookup and read
// is answered within a stated bound, the window keeps repainting, and the client past its
// bound is refused with LimitsExceeded.
#include "client_process.h"
#include "repainting_host.h"

#include "broker/late_bound.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>

namespace varnel::load {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Far above one call's work, and far below the 30 s after which a call gives up.
constexpr auto kOtherClientBound = 5s;
// Far above a whole client's run on a loaded two-core machine: a client past it hangs.
constexpr auto kClientBound = 240s;
const QString kLimitsExceeded = QStringLiteral("refused org.freedesktop.DBus.Error.LimitsExceeded");

// How long this process takes to look up the host's object and read its grid.
milliseconds LookUpAndRead()
{
    const auto start = steady_clock::now();
    GetProperty(*GetObject(u"Varnel.MyImage"), u"ImageData");
    return duration_cast<milliseconds>(steady_clock::now() - start);
}

using FairServing = RepaintingHost;

TEST_F(FairServing, AClientThatNeverReadsItsRepliesHoldsNoOtherClientBackAndTheWindowRepaints)
{
    // 950 reads of the 1.1 MB grid inline: about 1 GB, the bus daemon's limit for what it
    // holds unread from the host.
    ClientProcess stopped(UnreadReads{.count = 950});
    ASSERT_TRUE(stopped.WaitForLine(QStringLiteral("sent"), kClientBound)) << stopped.Output().toStdString();

    const milliseconds took = LookUpAndRead();
    EXPECT_LT(took, kOtherClientBound);
    RecordProperty("lookup_and_read_ms", std::to_string(took.count()));
    constexpr int32_t kValue = 0x2288CC;
    PutUniform(kValue);
    EXPECT_TRUE(ShowsUniform(kValue, QStringLiteral("2-written-by-another-client"), 20s))
        << driver_.ShotPath(QStringLiteral("2-written-by-another-client")).toStdString();
    stopped.Signal(SIGKILL);
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

TEST_F(FairServing, HugeSparseWritesPipelinedByOneClientHoldNoOtherClientsLookupBack)
{
    // Each about 1 GiB of sealed memory without pages: cheap to send, and more of them than
    // one client may have waiting.
    ClientProcess writer(SparseWrites{.count = 200});
    ASSERT_TRUE(writer.WaitForLine(QStringLiteral("writing"), kClientBound)) << writer.Output().toStdString();

    const milliseconds took = LookUpAndRead();
    EXPECT_LT(took, kOtherClientBound);
    RecordProperty("lookup_and_read_ms", std::to_string(took.count()));
    ASSERT_TRUE(writer.WaitForSuccess(kClientBound)) << writer.Output().toStdString();
    EXPECT_TRUE(writer.Output().contains(kLimitsExceeded + QStringLiteral(" too much shared memory waiting")))
        << writer.Output().toStdString();
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

TEST_F(FairServing, CallsOfMillionsOfCheapElementsHoldNoOtherClientsLookupBack)
{
    // Each cheap to send and one value to weigh per element: as Invoke's own arguments, or
    // as arguments that no member takes.
    std::vector<std::unique_ptr<ClientProcess>> attackers;
    for (const char* kind : {"av", "ai", "aay", "as"})
        attackers.push_back(std::make_unique<ClientProcess>(HeavyCalls{.count = 4, .mebibytes = 32, .kind = kind}));
    for (const auto& attacker : attackers)
        ASSERT_TRUE(attacker->WaitForLine(QStringLiteral("writing"), kClientBound)) << attacker->Output().toStdString();

    // A refusal or a call past its 30 s would throw.
    const milliseconds took = LookUpAndRead();
    RecordProperty("lookup_and_read_ms", std::to_string(took.count()));
    for (const auto& attacker : attackers)
        ASSERT_TRUE(attacker->WaitForSuccess(kClientBound)) << attacker->Output().toStdString();
    EXPECT_FALSE(BusNameOf(hostPid_).isEmpty()) << "the host lost its bus connection";
    EXPECT_NO_THROW(LookUpAndRead());
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

// The host with the limit of 1024 open descriptors that a session gives its programs,
// soft and hard alike.
class HostWithFewDescriptors : public RepaintingHost {
protected:
    QStringList Launcher() const override { return {QStringLiteral("prlimit"), QStringLiteral("--nofile=1024:1024")}; }
};

TEST_F(HostWithFewDescriptors, ADescriptorFloodLeavesTheHostOnTheBusAndAnswering)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(hostPid_));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    ASSERT_TRUE(QString::fromLatin1(limits.readAll()).contains(QRegularExpression(QStringLiteral("Max open files +1024 +1024"))));

    ClientProcess flood(DescriptorFlood{.count = 2000, .descriptorsPerCall = 16});
    // Each call is answered, with an error, or refused, as the host keeps up with them.
    ASSERT_TRUE(flood.WaitForSuccess(kClientBound)) << flood.Output().toStdString();
    RecordProperty("refused_calls", std::to_string(flood.Output().count(kLimitsExceeded)));

    EXPECT_FALSE(BusNameOf(hostPid_).isEmpty()) << "the host lost its bus connection";
    const milliseconds took = LookUpAndRead();
    EXPECT_LT(took, kOtherClientBound);
    RecordProperty("lookup_and_read_ms", std::to_string(took.count()));
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

} // namespace
} // namespace varnel::load
