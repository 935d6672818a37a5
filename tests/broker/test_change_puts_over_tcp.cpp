// Plugin's data path through the broker's proxy from a process that reaches the host's bus
// on loopback TCP through a relay that drops descriptors, as through an ssh forward: its
// put sends what changed, the host ends up with exactly the grid a whole put gives, a host
// that holds another grid by then still gets the whole put, and a link cut mid-put fails
// the put clearly and leaves the host with the old grid or the new one.

#include "peer_process.h"
#include "raw_wire_values.h"
#include "remote_calls.h"
#include "stamped_grid.h"

#include "support/case_name.h"
#include "support/link_relay.h"
#include "support/wait_until.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kWidth = 620, kHeight = 451; // a 619 x 450 picture and its fillers
constexpr uint64_t kGridBytes = uint64_t{kWidth} * kHeight * 4;

RawArray Grid(uint32_t width, uint32_t height, const std::function<int32_t(int32_t, int32_t)>& cell)
{
    RawArray array{VT_I4, {{0, width}, {0, height}}, {}};
    array.data.resize(qsizetype(width) * height * 4);
    auto* cells = reinterpret_cast<int32_t*>(array.data.data());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            cells[y * width + x] = cell(int32_t(x), int32_t(y));
    return array;
}

// The host's picture before the plug-in's stamp, and what the plug-in hands back.
RawArray Opened() { return Grid(kWidth, kHeight, [](int32_t x, int32_t y) { return Picture(x, y, 5); }); }
RawArray HandedBack(uint32_t width, uint32_t height)
{
    return Grid(width, height, [](int32_t x, int32_t y) { return Stamped(Picture(x, y, 5), x, y); });
}

class ChangePutsOverTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.started());
        ASSERT_EQ(server_.Publish(9), 1u);
        const QDBusMessage found =
            CallPeer(server_.busName(), kTablePath, kTable, "Lookup", {QString::fromLatin1(ImageServer::kClsid)});
        ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage) << found.errorMessage().toStdString();
        path_ = found.arguments().at(0).value<QDBusObjectPath>().path();
        const QVariant value = QVariant::fromValue(QDBusVariant(RawValue(Opened())));
        ASSERT_EQ(CallPeer(server_.busName(), path_, kProperties, "Set", {kImageInterface, "ImageData", value}).type(),
                  QDBusMessage::ReplyMessage);
    }

    // Plugin's data path in a process of its own, whose bus is the relay.
    std::unique_ptr<PeerProcess> StartPlugin(LinkRelay& relay, QStringList arguments)
    {
        const std::string direct = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("DBUS_SESSION_BUS_ADDRESS", relay.address().c_str(), 1);
        auto plugin = std::make_unique<PeerProcess>(QStringLiteral(VARNEL_PLUGIN_DATA_PATH), arguments);
        setenv("DBUS_SESSION_BUS_ADDRESS", direct.c_str(), 1);
        return plugin;
    }

    RawArray Stored()
    {
        const QDBusMessage got = CallPeer(server_.busName(), path_, kProperties, "Get", {kImageInterface, "ImageData"});
        RawArray array;
        if (got.type() == QDBusMessage::ReplyMessage)
            got.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>() >> array;
        return array;
    }

    ImageServer server_;
    QString path_;
    LinkRelay relay_{std::getenv("DBUS_SESSION_BUS_ADDRESS"), LinkRelay::Listen::LoopbackTcp};
};

struct HandBack {
    std::string name;
    uint32_t width, height;
};

class ChangePutsOverTcpSizes : public ChangePutsOverTcp, public ::testing::WithParamInterface<HandBack> {};

TEST_P(ChangePutsOverTcpSizes, SendAFifthOfTheGridAndStoreWhatAWholePutWould)
{
    const auto plugin = StartPlugin(relay_, {QString::number(GetParam().width), QString::number(GetParam().height)});
    ASSERT_EQ(plugin->firstLine(), "got");
    ASSERT_EQ(plugin->NextLine(10s), "0x00000000");
    EXPECT_LE(relay_.bytesToBus(), kGridBytes / 5);
    const RawArray stored = Stored();
    EXPECT_TRUE(stored.data == HandedBack(GetParam().width, GetParam().height).data) << "not the grid handed back";
    EXPECT_EQ(stored.bounds[0].count, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Grids, ChangePutsOverTcpSizes,
                         ::testing::Values(HandBack{"WholePicture", kWidth, kHeight}, HandBack{"Cropped", 595, 379}),
                         RowName{});

TEST_F(ChangePutsOverTcp, AHostThatHoldsAnotherGridByThenGetsTheWholePut)
{
    const auto plugin = StartPlugin(relay_, {QString::number(kWidth), QString::number(kHeight), "another-writer"});
    ASSERT_EQ(plugin->firstLine(), "got");
    ASSERT_EQ(plugin->NextLine(10s), "0x00000000");
    EXPECT_GT(relay_.bytesToBus(), kGridBytes) << "the whole grid went after the refused changes";
    EXPECT_TRUE(Stored().data == HandedBack(kWidth, kHeight).data);
}

TEST_F(ChangePutsOverTcp, ALinkCutMidPutFailsThePutAndLeavesAWholeGrid)
{
    LinkRelay slow(std::getenv("DBUS_SESSION_BUS_ADDRESS"), LinkRelay::Listen::LoopbackTcp, 50ms);
    const auto plugin = StartPlugin(slow, {QString::number(kWidth), QString::number(kHeight)});
    ASSERT_EQ(plugin->firstLine(), "got");
    const uint64_t beforePut = slow.bytesToBus();
    ASSERT_TRUE(WaitUntil([&] { return slow.bytesToBus() > beforePut; }, 5s)) << "the put never left";
    slow.CutLinks();
    EXPECT_EQ(plugin->NextLine(3s), "0x80010006") << "RPC_E_CONNECTION_TERMINATED";
    const QByteArray stored = Stored().data;
    EXPECT_TRUE(stored == Opened().data || stored == HandedBack(kWidth, kHeight).data) << "a torn grid";
}

} // namespace
} // namespace varnel::test
