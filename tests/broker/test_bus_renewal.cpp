// A process whose session bus ends: it connects again and publishes its objects anew when
// the bus comes back, and tells the program when it stays away. The test runs its own bus,
// started before anything of Qt touches one, so that it may end it.
#include "objects/echo_object.h"
#include "peer_process.h"

#include "broker/bus_loss.h"
#include "broker/remote_clients.h"
#include "broker/running_object_table.h"
#include "support/private_session_bus.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

// Another program that connects now, looks the class up and holds what it found.
std::unique_ptr<PeerProcess> Newcomer()
{
    return std::make_unique<PeerProcess>(QStringLiteral(VARNEL_IMAGE_CLIENT), QStringList{QLatin1String(kEchoClassId)});
}

TEST(BusRenewal, ObjectsComeBackWithTheBusAndTheProgramIsToldWhenItStaysAway)
{
    std::unique_ptr<PrivateSessionBus> bus = PrivateSessionBus::Start();
    int told = 0;
    const auto previousReporter = SetBusLossReporter([&] { ++told; });
    const ComPtr<EchoObject> echo = MakeObject<EchoObject>();
    uint32_t cookie = 0;
    ASSERT_EQ(RegisterActiveObject(echo.get(), *GUID::Parse(kEchoClassId), ACTIVEOBJECT_WEAK, &cookie), S_OK);
    ASSERT_EQ(Newcomer()->firstLine(), QStringLiteral("holding"));

    bus->Restart();
    std::unique_ptr<PeerProcess> newcomer;
    // The process tries again for 10 s.
    EXPECT_TRUE(WaitUntil([&] {
        newcomer = Newcomer();
        return newcomer->firstLine() == QStringLiteral("holding");
    }, 20s)) << "a newcomer on the new bus did not find the object";
    EXPECT_EQ(told, 0);

    // The newcomer holds a reference, which goes with the bus.
    bool noClientHolds = false;
    WhenNoRemoteClientHolds([&] { noClientHolds = true; });
    EXPECT_FALSE(noClientHolds) << "the newcomer holds the object";
    bus.reset();
    EXPECT_TRUE(WaitUntil([&] { return noClientHolds; }, 10s)) << "the holder went with the bus";
    EXPECT_TRUE(WaitUntil([&] { return told > 0; }, 20s)) << "the program was not told that the bus stayed away";
    EXPECT_EQ(told, 1);

    RevokeActiveObject(cookie, nullptr);
    SetBusLossReporter(previousReporter);
}

} // namespace
} // namespace varnel::test
