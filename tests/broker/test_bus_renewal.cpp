// A process whose session bus ends, stays away or hangs: it connects again and publishes its
// objects anew once a bus answers, however long that takes; it tells the program when the
// bus stayed away and when it is back; and its event loop runs on meanwhile. Each test runs
// its own bus, started before anything of Qt touches one, so that it may end it.
#include "peer_process.h"
#include "objects/echo_object.h"

#include "remoting/bus_change.h"
#include "remoting/connection/renewal_policy.h"
#include "remoting/remote_clients.h"
#include "remoting/running_object_table.h"
#include "support/bus_stand_in.h"
#include "support/private_session_bus.h"
#include "support/wait_until.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;
using remoting::RenewalPolicy;

// Many attempts in little time; the deadline still lets a loaded machine's bus answer.
const RenewalPolicy kShortPolicy{
    .firstInterval = 20ms, .longestInterval = 80ms, .answerDeadline = 300ms, .tellAfter = 400ms};
// What the process gave up after before it kept trying.
constexpr int kOldAttemptBound = 20;

// Another program that connects now, looks the class up and holds what it found.
bool NewcomerHolds()
{
    return PeerProcess(QStringLiteral(VARNEL_IMAGE_CLIENT), QStringList{QLatin1String(kEchoClassId)}).firstLine() ==
           QStringLiteral("holding");
}

class BusRenewal : public testing::Test {
protected:
    void SetUp() override
    {
        bus_ = PrivateSessionBus::Start();
        remoting::SetRenewalPolicy(kShortPolicy);
        previousReporter_ = SetBusChangeReporter([this](BusChange change) { told_.push_back(change); });
        ASSERT_EQ(RegisterActiveObject(echo_.get(), *GUID::Parse(kEchoClassId), ACTIVEOBJECT_WEAK, &cookie_), S_OK);
        // The claim of the class's name goes out without waiting: a newcomer may ask first.
        ASSERT_TRUE(WaitUntil(NewcomerHolds, 10s));
    }

    void TearDown() override
    {
        RevokeActiveObject(cookie_, nullptr);
        SetBusChangeReporter(previousReporter_);
        remoting::SetRenewalPolicy({});
    }

    // The bus comes back at its address: the process is on it and has said so.
    void ExpectBackAfterBeingToldOfTheLoss()
    {
        bus_->StartDaemon();
        EXPECT_TRUE(WaitUntil(NewcomerHolds, 20s)) << "a newcomer on the new bus did not find the object";
        EXPECT_TRUE(WaitUntil([&] { return told_.size() == 2; }, 10s)) << "the program was not told of the return";
        EXPECT_EQ(told_, (std::vector<BusChange>{BusChange::Lost, BusChange::Back}));
    }

    std::unique_ptr<PrivateSessionBus> bus_;
    ComPtr<EchoObject> echo_ = MakeObject<EchoObject>();
    uint32_t cookie_ = 0;
    std::vector<BusChange> told_;
    std::function<void(BusChange)> previousReporter_;
};

TEST_F(BusRenewal, ARestartedBusFindsTheObjectsAgainAndTheProgramHearsNothing)
{
    // Back at once, however loaded the machine: far within the time after which it is told.
    RenewalPolicy backAtOnce = kShortPolicy;
    backAtOnce.tellAfter = 10s;
    remoting::SetRenewalPolicy(backAtOnce);
    bus_->Restart();
    EXPECT_TRUE(WaitUntil(NewcomerHolds, 20s)) << "a newcomer on the new bus did not find the object";
    EXPECT_TRUE(told_.empty()) << "a bus that came back at once was reported";

    // The newcomer holds a reference, which goes with the bus.
    bool noClientHolds = false;
    WhenNoRemoteClientHolds([&] { noClientHolds = true; });
    EXPECT_FALSE(noClientHolds) << "the newcomer holds the object";
    bus_->EndDaemon();
    EXPECT_TRUE(WaitUntil([&] { return noClientHolds; }, 10s)) << "the holder went with the bus";
}

TEST_F(BusRenewal, ABusThatRefusesLongerThanTheOldBoundIsTriedUntilItIsBack)
{
    bus_->EndDaemon();
    {
        const BusStandIn refusing(bus_->socketPath(), BusStandIn::Behaviour::Refuses);
        EXPECT_TRUE(WaitUntil([&] { return refusing.accepted() > kOldAttemptBound && !told_.empty(); }, 20s))
            << refusing.accepted() << " attempts, " << told_.size() << " reports";
        EXPECT_EQ(told_, std::vector<BusChange>{BusChange::Lost}) << "the loss was told more than once";
    }
    ExpectBackAfterBeingToldOfTheLoss();
}

TEST_F(BusRenewal, ABusThatNeverAnswersLeavesTheEventLoopRunningUntilOneAnswers)
{
    bus_->EndDaemon();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5ms);
    {
        const BusStandIn silent(bus_->socketPath(), BusStandIn::Behaviour::NeverAnswers);
        ASSERT_TRUE(WaitUntil([&] { return silent.accepted() > 0; }, 10s)) << "the process did not try the bus";
        const int before = ticks;
        EXPECT_TRUE(WaitUntil([&] { return ticks > before + 20; }, 10s)) << "the event loop stood while a probe waited";
        EXPECT_TRUE(WaitUntil([&] { return silent.accepted() > 2 && !told_.empty(); }, 10s))
            << "an unanswered probe stopped the attempts";
    }
    ExpectBackAfterBeingToldOfTheLoss();
}

} // namespace
} // namespace varnel::test
