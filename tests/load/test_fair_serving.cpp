// The real host, repainting every grid it is sent, beside clients that try to hold the
// others back: ones that never read their replies, one that pipelines huge sparse writes and
// one that floods a host allowed only 1024 descriptors; and a bus daemon that stops while
// the host answers. Every other client's lookup and read is answered within a stated bound,
// the window keeps repainting, and the client past its bound is refused with LimitsExceeded.
#include "client_process.h"
#include "repainting_host.h"

#include "support/private_session_bus.h"

#include "broker/late_bound.h"
#include "remoting/get_object.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

namespace varnel::load {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

const QString kLimitsExceeded = QStringLiteral("refused org.freedesktop.DBus.Error.LimitsExceeded");

// How long this process takes to look up the host's object and read its grid.
milliseconds LookUpAndRead()
{
    const auto start = steady_clock::now();
    GetProperty(*GetObject(u"Varnel.MyImage"), u"ImageData");
    return duration_cast<milliseconds>(steady_clock::now() - start);
}

// The slowest of this process's lookups and reads, one after another for a while; a refusal
// or a call past its 30 s throws.
milliseconds SlowestLookUpAndReadFor(seconds span)
{
    milliseconds slowest{0};
    for (const auto end = steady_clock::now() + span; steady_clock::now() < end;)
        slowest = std::max(slowest, LookUpAndRead());
    return slowest;
}

// With attacker's reads sent and unread: this process is answered throughout span, the host
// (hostPid) stays on the bus, and the attacker, reading at last, finds that it was refused
// past its bound with refusal.
void ExpectOthersServedWhileUnreadAndAttackerRefused(ClientProcess& attacker, seconds span, qint64 hostPid,
                                                     const QString& refusal)
{
    ASSERT_TRUE(attacker.WaitForLine(QStringLiteral("sent"), kClientBound)) << attacker.Output().toStdString();
    const milliseconds slowest = SlowestLookUpAndReadFor(span);
    EXPECT_LT(slowest, kOtherClientBound);
    testing::Test::RecordProperty("slowest_lookup_and_read_ms", std::to_string(slowest.count()));
    EXPECT_FALSE(BusNameOf(hostPid).isEmpty()) << "the host lost its bus connection";

    attacker.Send("read");
    ASSERT_TRUE(attacker.WaitForSuccess(kClientBound)) << attacker.Output().toStdString();
    EXPECT_TRUE(attacker.Output().contains(kLimitsExceeded + QLatin1Char(' ') + refusal))
        << attacker.Output().toStdString();
}

using FairServing = RepaintingHost;

TEST_F(FairServing, ABurstOfUnreadLargestInlineReadsHoldsNoOtherClientBackAndIsRefusedPastItsBound)
{
    // The largest grid that travels inline, 32 MiB a read: 2 GiB unread, were all answered.
    ClientProcess attacker(UnreadReads{.count = 64, .width = 1348, .height = 6223});
    ExpectOthersServedWhileUnreadAndAttackerRefused(attacker, 5s, hostPid_,
                                                    QStringLiteral("too many bytes of replies unread by this client"));
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

TEST_F(FairServing, ConnectionsHoldingUnreadReadsInSealedMemoryPastTheBoundOfAllHoldNoOtherClientBack)
{
    // Each up to its bound of 16 unread descriptors in the daemon (the first replies fill
    // its socket), together past the 48 of all clients.
    ClientProcess attacker(UnreadReads{.count = 2000, .shared = true, .connections = 4});
    ExpectOthersServedWhileUnreadAndAttackerRefused(attacker, 3s, hostPid_,
                                                    QStringLiteral("too many descriptors of replies unread by"));
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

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

// The test's own bus daemon, held to the 1024 open descriptors of a desktop session's;
// made before the host is started on it.
struct DaemonWithFewDescriptors {
    std::unique_ptr<test::PrivateSessionBus> bus_ = test::PrivateSessionBus::Start(test::BusTransport::UnixSocket, 1024);
};

class HostOnDaemonWithFewDescriptors : public DaemonWithFewDescriptors, public RepaintingHost {};

TEST_F(HostOnDaemonWithFewDescriptors, UnreadReadsInSealedMemoryLeaveTheHostOnTheBusAndAnswering)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(bus_->daemonPid()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    ASSERT_TRUE(QString::fromLatin1(limits.readAll()).contains(QRegularExpression(QStringLiteral("Max open files +1024 +1024"))));

    // One descriptor unread in the daemon for each read answered.
    ClientProcess attacker(UnreadReads{.count = 2000, .shared = true});
    ExpectOthersServedWhileUnreadAndAttackerRefused(
        attacker, 3s, hostPid_, QStringLiteral("too many descriptors of replies unread by this client"));
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

// The test's own bus daemon, which the test can stop; made before the host is started on it.
struct StoppableDaemon {
    std::unique_ptr<test::PrivateSessionBus> bus_ = test::PrivateSessionBus::Start();
};

class HostOnStoppableDaemon : public StoppableDaemon, public RepaintingHost {};

#ifdef VARNEL_SANITIZED
constexpr qint64 kHeldRepliesKb = 640 * 1024; // the sanitizer holds freed memory back
#else
// Two replies of 32 MiB wait in the host's queue, and the one being made; without the hold
// the eight that the unread bounds let through would wait there.
constexpr qint64 kHeldRepliesKb = 192 * 1024;
#endif

// The most the process's resident memory grew above before within span, sampled.
qint64 PeakGrowthKb(qint64 pid, qint64 before, milliseconds span)
{
    qint64 peak = 0;
    for (const auto end = steady_clock::now() + span; steady_clock::now() < end; std::this_thread::sleep_for(50ms))
        peak = std::max(peak, ResidentKilobytes(pid) - before);
    return peak;
}

TEST_F(HostOnStoppableDaemon, ADaemonStoppedWhileTheHostAnswersLeavesItsMemoryBoundedAndAnsweringGoesOnAfter)
{
    // 32 reads of the largest inline grid wait in the host when the daemon stops.
    constexpr int kConnections = 4;
    constexpr int kReads = 8;
    ClientProcess reader(UnreadReads{.count = kReads, .connections = kConnections, .width = 1348, .height = 6223});
    ASSERT_TRUE(reader.WaitForLine(QStringLiteral("sent"), kClientBound)) << reader.Output().toStdString();
    const qint64 before = ResidentKilobytes(hostPid_);
    bus_->Pause();
    const qint64 growth = PeakGrowthKb(hostPid_, before, 3s);
    bus_->Resume();
    EXPECT_LT(growth, kHeldRepliesKb);
    RecordProperty("host_growth_while_stopped_kB", std::to_string(growth));

    reader.Send("read");
    ASSERT_TRUE(reader.WaitForSuccess(kClientBound)) << reader.Output().toStdString();
    const QStringList done = reader.Output().section(QStringLiteral("done "), -1).split(QLatin1Char(' '));
    EXPECT_EQ(done.value(0).toInt() + done.value(1).toInt(), kConnections * kReads) << reader.Output().toStdString();
    const milliseconds took = LookUpAndRead();
    EXPECT_LT(took, kOtherClientBound);
    RecordProperty("lookup_and_read_ms", std::to_string(took.count()));
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

// The peak of a process's resident memory, sampled on a thread of its own until Stop.
class PeakSampler {
public:
    explicit PeakSampler(qint64 pid)
        : thread_([this, pid] {
              for (; !stop_; std::this_thread::sleep_for(50ms))
                  peakKb_ = std::max<qint64>(peakKb_, ResidentKilobytes(pid));
          })
    {
    }
    ~PeakSampler() { Stop(); }

    qint64 Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return peakKb_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<qint64> peakKb_{0};
    std::thread thread_;
};

using HostOnOwnDaemon = HostOnStoppableDaemon;

TEST_F(HostOnOwnDaemon, FiftyConnectionsLeavingLargestInlineReadsUnreadKeepTheDaemonWithinOneReplyOfTheBoundOfAll)
{
    // Each just under its own bound of 64 MiB unread: 3.2 GB, were all answered. The bound
    // of all clients is 256 MiB, and no reply goes past 288 MiB.
    PeakSampler daemon(bus_->daemonPid());
    ClientProcess attacker(UnreadReads{.count = 2, .connections = 50, .width = 1348, .height = 6222});
    ExpectOthersServedWhileUnreadAndAttackerRefused(
        attacker, 3s, hostPid_, QStringLiteral("too many bytes of replies unread by all clients (301989888)"));
    const qint64 peakKb = daemon.Stop();
    EXPECT_LE(peakKb, 320 * 1024);
    RecordProperty("daemon_peak_kB", std::to_string(peakKb));
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

} // namespace
} // namespace varnel::load
