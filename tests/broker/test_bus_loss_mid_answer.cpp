// A process whose session bus ends while it answers a call that yields to events: the
// answer ends on what it started with, and the process is on the new bus meanwhile. The
// test runs its own bus, started before anything of Qt touches one, so that it may end it.
#include "peer_process.h"
#include "objects/echo_object.h"

#include "remoting/running_object_table.h"
#include "support/private_session_bus.h"
#include "support/wait_until.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

bool NewcomerHolds()
{
    return PeerProcess(QStringLiteral(VARNEL_IMAGE_CLIENT), QStringList{QLatin1String(kEchoClassId)}).firstLine() ==
           QStringLiteral("holding");
}

TEST(BusLossMidAnswer, TheAnswerEndsAndTheObjectIsFoundOnTheNewBusMeanwhileAndAfter)
{
    std::unique_ptr<PrivateSessionBus> bus = PrivateSessionBus::Start();
    bool renewedMeanwhile = false;
    bool called = false; // exporting the object asks for names too
    bool asked = false;
    // As a write that repaints its window: the answer yields to events, and among them
    // the bus's loss and the process's return to the new bus.
    const auto yieldsThroughTheLoss = [&](std::u16string_view) {
        if (!called || std::exchange(asked, true))
            return;
        bus->Restart();
        renewedMeanwhile = WaitUntil(NewcomerHolds, 20s);
    };
    const ComPtr<EchoObject> echo = MakeObject<EchoObject>(yieldsThroughTheLoss);
    uint32_t cookie = 0;
    ASSERT_EQ(RegisterActiveObject(echo.get(), *GUID::Parse(kEchoClassId), ACTIVEOBJECT_WEAK, &cookie), S_OK);

    QDBusConnection caller = QDBusConnection::connectToBus(QString::fromStdString(bus->address()), "caller");
    ASSERT_TRUE(caller.isConnected());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), QStringLiteral("/org/varnel/objects/1"),
        QStringLiteral("org.varnel.Broker.Dispatch"), QStringLiteral("GetIDsOfNames"));
    call << QStringList{QStringLiteral("Value")};
    called = true;
    caller.asyncCall(call);
    ASSERT_TRUE(WaitUntil([&] { return asked; }, 20s)) << "the call was not answered";
    EXPECT_TRUE(renewedMeanwhile) << "a newcomer on the new bus did not find the object during the answer";
    EXPECT_TRUE(NewcomerHolds()) << "a newcomer on the new bus did not find the object after the answer";

    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    RevokeActiveObject(cookie, nullptr);
}

} // namespace
} // namespace varnel::test
