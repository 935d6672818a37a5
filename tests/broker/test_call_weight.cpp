// The weight of calls as they arrive through the bus (their containers still to be read)
// and of replies made here: bytes within a few of what the arguments hold, descriptors
// exactly; and whoever answers the call afterwards still reads every argument.
#include "remoting/serving/decode_ahead.h"
#include "remoting/wire/call_weight.h"
#include "remoting/wire/wire_codec.h"

#include "broker/pixel_grid.h"
#include "broker/safearray.h"
#include "support/case_name.h"
#include "support/wait_until.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>

namespace varnel::test {
namespace {

using remoting::CallWeight;

const QString kPath = QStringLiteral("/weigh");

// Keeps every call that reaches it, unanswered.
class Catcher : public QDBusVirtualObject {
public:
    QList<QDBusMessage> calls;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        calls << message;
        return true;
    }
};

// A width x height grid of VT_I4 in its wire form, inline or in sealed memory.
QVariant WireGrid(int32_t width, int32_t height, remoting::Transport transport)
{
    PixelGrid grid = PixelGrid::Allocate(width - 1, height - 1);
    grid.Set(0, 0, 7);
    QVariant wire;
    size_t bytes = 0;
    EXPECT_EQ(remoting::EncodeVariant(grid.ToVariant(), &wire, &bytes, transport), S_OK);
    return wire;
}

QVariantList SetGrid(const QVariant& wire)
{
    return {QString(), QStringLiteral("ImageData"), QVariant::fromValue(QDBusVariant(wire))};
}

QVariantList Descriptors(int count)
{
    QVariantList arguments;
    for (int i = 0; i < count; ++i) {
        QDBusUnixFileDescriptor descriptor;
        descriptor.giveFileDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
        arguments << QVariant::fromValue(descriptor);
    }
    return arguments;
}

// A descriptor of a regular file of size bytes: no shared memory, since it has no seals.
QVariantList AFileOf(qint64 size)
{
    FILE* file = std::tmpfile();
    const int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    std::fclose(file);
    EXPECT_EQ(ftruncate(fd, size), 0);
    QDBusUnixFileDescriptor descriptor;
    descriptor.giveFileDescriptor(fd);
    return {QVariant::fromValue(descriptor)};
}

struct WeightCase {
    std::string name;
    std::function<QVariantList()> arguments;
    uint64_t leastBytes;
    uint64_t mostBytes;
    uint64_t descriptors;
    uint64_t sharedBytes = 0;
};

class CallWeightThroughTheBus : public testing::TestWithParam<WeightCase> {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().registerVirtualObject(kPath, &catcher()));
    }
    static Catcher& catcher()
    {
        static Catcher* kept = new Catcher;
        return *kept;
    }
    // The call as the receiver has it.
    static QDBusMessage Received(const QVariantList& arguments)
    {
        QDBusConnection sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("weigher"));
        QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), kPath,
                                                           QStringLiteral("org.varnel.Test"), QStringLiteral("Weigh"));
        call.setArguments(arguments);
        const qsizetype before = catcher().calls.size();
        EXPECT_TRUE(sender.send(call));
        EXPECT_TRUE(WaitUntil([&] { return catcher().calls.size() > before; }));
        return catcher().calls.value(before);
    }
};

TEST_P(CallWeightThroughTheBus, CountsTheArgumentsAsTheyCame)
{
    const WeightCase& row = GetParam();
    const CallWeight weight = remoting::WeighMessage(Received(row.arguments()));
    EXPECT_GE(weight.bytes, row.leastBytes);
    EXPECT_LE(weight.bytes, row.mostBytes);
    EXPECT_EQ(weight.descriptors, row.descriptors);
    EXPECT_EQ(weight.sharedBytes, row.sharedBytes);
}

TEST_P(CallWeightThroughTheBus, AReplyMadeHereWeighsAsTheCallDid)
{
    const WeightCase& row = GetParam();
    QDBusMessage reply = QDBusMessage::createMethodCall({}, kPath, {}, {}).createReply(row.arguments());
    const CallWeight weight = remoting::WeighMessage(reply);
    EXPECT_GE(weight.bytes, row.leastBytes);
    EXPECT_LE(weight.bytes, row.mostBytes);
    EXPECT_EQ(weight.descriptors, row.descriptors);
    EXPECT_EQ(weight.sharedBytes, row.sharedBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallWeightThroughTheBus,
    testing::Values(
        WeightCase{"NoArguments", [] { return QVariantList(); }, 0, 0, 0},
        WeightCase{"AString", [] { return QVariantList{QString(500, QLatin1Char('x'))}; }, 500, 510, 0},
        WeightCase{"AnInlineGrid", [] { return SetGrid(WireGrid(100, 10, remoting::Transport::Inline)); }, 4000, 4100,
                   0},
        WeightCase{"AGridInSealedMemory",
                   [] { return SetGrid(WireGrid(200, 200, remoting::Transport::SharedMemory)); }, 1, 100, 1, 160000},
        WeightCase{"SixteenDescriptors", [] { return Descriptors(16); }, 16, 200, 16},
        WeightCase{"ADescriptorOfAFileNotOfSharedMemory", [] { return AFileOf(100000); }, 4, 16, 1},
        WeightCase{"AnArrayOfVariantsOfBytes",
                   [] { return QVariantList{QVariant::fromValue(QVariantList(1000, QVariant::fromValue(QDBusVariant(QVariant::fromValue(uchar{1})))))}; },
                   1000, 8000, 0},
        WeightCase{"ANestedList", [] { return QVariantList{QVariant::fromValue(QList<int>{1, 2, 3, 4})}; }, 4, 64, 0}),
    [](const testing::TestParamInfo<WeightCase>& info) { return CaseName(info.param.name); });

// times calls of member on interface with arguments, as a receiver of its own took them.
QList<QDBusMessage> ReceivedOnItsOwnConnection(const QString& interface, const QVariantList& arguments, int times,
                                               const QString& member = QStringLiteral("Set"))
{
    Catcher catcher;
    QDBusConnection receiver = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("receiver"));
    EXPECT_TRUE(receiver.registerVirtualObject(kPath, &catcher));
    QDBusMessage call = QDBusMessage::createMethodCall(receiver.baseService(), kPath, interface, member);
    call.setArguments(arguments);
    for (int i = 0; i < times; ++i)
        EXPECT_TRUE(QDBusConnection::sessionBus().send(call));
    EXPECT_TRUE(WaitUntil([&] { return catcher.calls.size() == times; }));
    receiver.unregisterObject(kPath);
    return catcher.calls;
}

TEST(CallWeight, WeighingLeavesEveryArgumentToBeReadByTheAnswer)
{
    const QList<QDBusMessage> calls =
        ReceivedOnItsOwnConnection(QStringLiteral("org.varnel.Test"), SetGrid(WireGrid(100, 10, remoting::Transport::Inline)), 1);
    ASSERT_EQ(calls.size(), 1);
    const QDBusMessage received = calls.first();
    ASSERT_GT(remoting::WeighMessage(received).bytes, 4000u);
    ASSERT_GT(remoting::WeighMessage(received).bytes, 4000u) << "a second weighing reads the same";
    Variant value;
    size_t bytes = 0;
    ASSERT_EQ(remoting::DecodeVariant(received.arguments().at(2).value<QDBusVariant>().variant(), &value, &bytes), S_OK);
    const PixelGrid grid = PixelGrid::FromVariant(value);
    EXPECT_EQ(grid.UpperBound(1), 99);
    EXPECT_EQ(grid.UpperBound(2), 9);
}

// An array of VT_BOOL holding 5, which no receiver may take.
QVariant WireOfABadBoolean()
{
    SAFEARRAYBOUND bound{4, 0};
    Variant value;
    value.vt = VT_ARRAY | VT_BOOL;
    value.parray = SafeArrayCreate(VT_BOOL, 1, &bound);
    static_cast<VARIANT_BOOL*>(value.parray->pvData)[1] = 5;
    QVariant wire;
    size_t bytes = 0;
    EXPECT_EQ(remoting::EncodeVariant(value, &wire, &bytes), S_OK);
    return wire;
}

struct AheadCase {
    std::string name;
    std::function<QVariant()> wire;
    HRESULT decoded;
};

// A put as a property's Set or as Invoke carries its value.
struct PutCall {
    std::string name;
    QString interface;
    QString member;
    QVariantList (*arguments)(const QVariant& wire);
};

QVariantList InvokePut(const QVariant& wire)
{
    return {int32_t(0x68030000), QVariant::fromValue(ushort(DISPATCH_PROPERTYPUT)), QVariantList{wire}};
}

const PutCall kSet{"Set", QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"), SetGrid};
const PutCall kInvoke{"Invoke", QStringLiteral("org.varnel.Broker.Dispatch"), QStringLiteral("Invoke"), InvokePut};

// The put's value: Set's in its variant, Invoke's first in its list, as received or read ahead.
QVariant PutValue(const QDBusMessage& call)
{
    const QVariant carried = call.arguments().at(2);
    if (carried.metaType() == QMetaType::fromType<QDBusVariant>())
        return carried.value<QDBusVariant>().variant();
    return qdbus_cast<QList<QDBusVariant>>(carried).value(0).variant();
}

class DecodeAhead : public testing::TestWithParam<std::tuple<PutCall, AheadCase>> {};

// A put decoded where it is taken answers as one decoded by its answer, and weighs as it came.
TEST_P(DecodeAhead, AnswersAsDecodingInTheAnswerDoes)
{
    const auto& [put, value] = GetParam();
    const QList<QDBusMessage> calls =
        ReceivedOnItsOwnConnection(put.interface, put.arguments(value.wire()), 2, put.member);
    ASSERT_EQ(calls.size(), 2);
    const QDBusMessage inAnswer = calls[0];
    QDBusMessage ahead = calls[1];
    const CallWeight came = remoting::WeighMessage(inAnswer);
    remoting::ReadValueAhead(ahead);
    EXPECT_NEAR(double(remoting::WeighMessage(ahead).bytes), double(came.bytes), 64);
    remoting::DecodeValueAhead(ahead);
    EXPECT_NE(PutValue(ahead).metaType(), QMetaType::fromType<QDBusArgument>()) << "the message is not read again";
    const auto decode = [](const QDBusMessage& received, Variant* decoded) {
        size_t bytes = 0;
        return remoting::DecodeVariant(PutValue(received), decoded, &bytes);
    };
    Variant expected, first, second;
    EXPECT_EQ(decode(inAnswer, &expected), value.decoded);
    EXPECT_EQ(decode(ahead, &first), value.decoded);
    EXPECT_EQ(decode(ahead, &second), value.decoded) << "a second answer has its own copy";
    if (SUCCEEDED(value.decoded)) {
        const PixelGrid grid = PixelGrid::FromVariant(expected);
        for (const Variant* decoded : {&first, &second}) {
            const PixelGrid adopted = PixelGrid::FromVariant(*decoded);
            EXPECT_EQ(adopted.UpperBound(1), grid.UpperBound(1));
            EXPECT_EQ(adopted.UpperBound(2), grid.UpperBound(2));
            EXPECT_EQ(adopted.At(0, 0), grid.At(0, 0));
        }
        EXPECT_NE(first.parray, second.parray);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeAhead,
    testing::Combine(
        testing::Values(kSet, kInvoke),
        testing::Values(AheadCase{"ASmallGrid", [] { return WireGrid(100, 10, remoting::Transport::Inline); }, S_OK},
                        AheadCase{"AGridOfSealedMemorysSize",
                                  [] { return WireGrid(200, 200, remoting::Transport::Inline); }, S_OK},
                        AheadCase{"ABadBoolean", WireOfABadBoolean, E_INVALIDARG})),
    [](const testing::TestParamInfo<std::tuple<PutCall, AheadCase>>& info) {
        return CaseName(std::get<0>(info.param).name + std::get<1>(info.param).name);
    });

} // namespace
} // namespace varnel::test
