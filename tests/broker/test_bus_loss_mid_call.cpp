// A put by name through the broker's proxy, as Plugin hands its picture back, while the host
// holds the call: when the bus dies it ends at once with the connection lost, and when the
// bus stops answering it ends once its time has run out, without a second wait. Each test
// runs a bus of its own, which it ends or stops.
#include "client/stand_in_host.h"
#include "peer_process.h"

#include "broker/hresult.h"
#include "support/private_session_bus.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <memory>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

// The caller's own timeout: short, so that a second wait would show within the test's bound.
constexpr auto kCallTimeout = 1500ms;

class BusLossMidCall : public testing::Test {
protected:
    void SetUp() override
    {
        bus_ = PrivateSessionBus::Start();
        host_ = std::make_unique<StandInHost>(StandInHost::OnInvoke::Hold);
        ASSERT_TRUE(host_->started());
        caller_ = std::make_unique<PeerProcess>(QStringLiteral(VARNEL_PUT_CALLER),
                                                QStringList{QString::number(kCallTimeout.count())});
        ASSERT_EQ(caller_->firstLine(), QStringLiteral("found"));
        ASSERT_TRUE(WaitUntil([&] { return host_->invokes() == 1; }, 20s)) << "the put did not reach the host";
    }

    // The HRESULT the caller printed once its put ended, waiting at most bound.
    QString PutResult(std::chrono::milliseconds bound) { return caller_->NextLine(bound); }

    std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<StandInHost> host_;
    std::unique_ptr<PeerProcess> caller_;
};

TEST_F(BusLossMidCall, APutEndsWithTheConnectionLostOnceTheBusDies)
{
    bus_.reset();
    // Well within the call's own timeout, had it been the default 30 s.
    EXPECT_EQ(PutResult(5s), QStringLiteral("0x80010006")) << "not RPC_E_CONNECTION_TERMINATED";
}

TEST_F(BusLossMidCall, APutThatTimedOutOnASilentBusIsNotWaitedForTwice)
{
    bus_->Pause();
    // One timeout and a margin: a second wait on the silent bus would take a second timeout.
    const QString result = PutResult(kCallTimeout + 1300ms);
    bus_->Resume();
    EXPECT_EQ(result, QStringLiteral("0x8001011F")) << "not RPC_E_TIMEOUT within one timeout";
    EXPECT_TRUE(caller_->WaitForExit());
    EXPECT_EQ(host_->invokes(), 1) << "the put was sent again";
}

} // namespace
} // namespace varnel::test
