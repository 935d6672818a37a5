// How long a remote reference keeps an object: a proxy holds one in the server until it
// is released or its process ends (even by SIGKILL); CoDisconnectObject cuts them all; no
// call waits longer than its timeout.

#include "peer_process.h"
#include "remote_calls.h"

#include "remoting/connection/blocking_call.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <signal.h>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

class RemoteLifetime : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.started());
        ASSERT_EQ(server_.Publish(4), 1u);
    }

    // A control call returns only after the server has handled everything sent before it.
    void Drop() { ASSERT_EQ(server_.Control("Drop", {1u}).type(), QDBusMessage::ReplyMessage); }

    bool Destroyed() const { return server_.CountInLog("1 destroyed") == 1; }

    ImageServer server_;
};

TEST_F(RemoteLifetime, TheObjectDiesWhenItsServerAndItsLastProxyHaveLetGo)
{
    ComPtr<IDispatch> first = LookUp(ImageServer::kClsid);
    ComPtr<IDispatch> second = LookUp(ImageServer::kClsid);
    ASSERT_TRUE(first && second);
    Drop();
    EXPECT_FALSE(Destroyed()) << "two proxies still hold it";

    first.Reset();
    Variant value;
    EXPECT_EQ(GetByName(second.get(), u"ImageData", &value), S_OK);
    EXPECT_FALSE(Destroyed()) << "one proxy still holds it";

    second.Reset();
    EXPECT_TRUE(server_.WaitForLog("1 destroyed"));
}

TEST_F(RemoteLifetime, AKilledClientLeavesNoReferenceBehind)
{
    PeerProcess client(QStringLiteral(VARNEL_IMAGE_CLIENT), {QLatin1String(ImageServer::kClsid)});
    ASSERT_EQ(client.firstLine(), "holding");
    Drop();
    EXPECT_FALSE(Destroyed()) << "the client holds it";

    client.KillHard();
    EXPECT_TRUE(server_.WaitForLog("1 destroyed")) << "the bus announced the client's end";
}

TEST_F(RemoteLifetime, DisconnectCutsEveryRemoteReference)
{
    const ComPtr<IDispatch> object = LookUp(ImageServer::kClsid);
    ASSERT_TRUE(object);
    ASSERT_EQ(server_.Control("Unpublish", {1u}).type(), QDBusMessage::ReplyMessage);

    Variant value;
    EXPECT_EQ(GetByName(object.get(), u"ImageData", &value), RPC_E_DISCONNECTED);
    EXPECT_EQ(PutByName(object.get(), u"ImageData", Int32Grid(1, 1, [](uint32_t, uint32_t) { return 0; })),
              RPC_E_DISCONNECTED);
    HRESULT hr = S_OK;
    EXPECT_FALSE(LookUp(ImageServer::kClsid, &hr));
    EXPECT_EQ(hr, MK_E_UNAVAILABLE);

    // The broker gave back what it held for the proxy, so the server's release is the last.
    Drop();
    EXPECT_TRUE(Destroyed());
}

TEST_F(RemoteLifetime, TheServerIsToldWhenItsLastClientHasLetGoByReleaseOrByExit)
{
    PeerProcess client(QStringLiteral(VARNEL_IMAGE_CLIENT), {QLatin1String(ImageServer::kClsid)});
    ASSERT_EQ(client.firstLine(), "holding");
    ComPtr<IDispatch> proxy = LookUp(ImageServer::kClsid);
    ASSERT_TRUE(proxy);
    const QString told = QStringLiteral("0 no client holds");
    ASSERT_EQ(server_.Control("WatchForNoClients").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(server_.CountInLog(told), 0) << "two clients hold the object";

    proxy.Reset();
    Drop(); // answered after the release
    EXPECT_EQ(server_.CountInLog(told), 0) << "the killed-to-be client still holds it";

    client.KillHard();
    EXPECT_TRUE(server_.WaitForLog(told));
}

TEST_F(RemoteLifetime, TheServerIsToldAtOnceWhenNoClientHoldsOrWhenItsObjectIsDisconnected)
{
    const QString told = QStringLiteral("0 no client holds");
    ASSERT_EQ(server_.Control("WatchForNoClients").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(server_.CountInLog(told), 1) << "nobody held anything";

    const ComPtr<IDispatch> proxy = LookUp(ImageServer::kClsid);
    ASSERT_TRUE(proxy);
    ASSERT_EQ(server_.Control("WatchForNoClients").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(server_.CountInLog(told), 1);
    ASSERT_EQ(server_.Control("Unpublish", {1u}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(server_.CountInLog(told), 2) << "disconnecting cut the only client's reference";
}

TEST_F(RemoteLifetime, ACallThatGetsNoReplyInTimeFailsWithATimeout)
{
    const ComPtr<IDispatch> object = LookUp(ImageServer::kClsid);
    ASSERT_TRUE(object);
    ASSERT_EQ(server_.Control("SetEventDelay", {2000}).type(), QDBusMessage::ReplyMessage);
    const auto previous = remoting::CallTimeout();
    remoting::SetCallTimeout(200ms);
    const auto start = std::chrono::steady_clock::now();
    const HRESULT hr = PutByName(object.get(), u"ImageData", Int32Grid(1, 1, [](uint32_t, uint32_t) { return 0; }));
    const auto waited = std::chrono::steady_clock::now() - start;
    remoting::SetCallTimeout(previous);
    EXPECT_EQ(hr, RPC_E_TIMEOUT);
    EXPECT_LT(waited, 1500ms);
    // The server finishes the slow call and serves again.
    EXPECT_TRUE(server_.WaitForLog("1 event"));
    Variant value;
    EXPECT_EQ(GetByName(object.get(), u"ImageData", &value), S_OK);
}

TEST_F(RemoteLifetime, AServerThatDiesDuringACallIsReportedAsGoneNotAsSlow)
{
    const ComPtr<IDispatch> object = LookUp(ImageServer::kClsid);
    ASSERT_TRUE(object);
    ASSERT_EQ(server_.Control("SetEventDelay", {5000}).type(), QDBusMessage::ReplyMessage);
    // The call blocks this thread, so another one ends the server while the write's slow
    // handler runs; were it ended before the call arrived, the answer would be the same.
    const auto pid = static_cast<pid_t>(server_.process().pid());
    std::thread killer([pid] {
        std::this_thread::sleep_for(500ms);
        ::kill(pid, SIGKILL);
    });
    const HRESULT hr = PutByName(object.get(), u"ImageData", Int32Grid(1, 1, [](uint32_t, uint32_t) { return 0; }));
    killer.join();
    EXPECT_EQ(hr, RPC_E_SERVER_DIED);
    ASSERT_TRUE(server_.process().WaitForExit());
}

TEST_F(RemoteLifetime, AServerThatDiedIsReportedAsGone)
{
    const ComPtr<IDispatch> object = LookUp(ImageServer::kClsid);
    ASSERT_TRUE(object);
    server_.process().KillHard();
    ASSERT_TRUE(server_.process().WaitForExit());
    Variant value;
    EXPECT_EQ(GetByName(object.get(), u"ImageData", &value), RPC_E_SERVER_DIED);
}

} // namespace
} // namespace varnel::test
