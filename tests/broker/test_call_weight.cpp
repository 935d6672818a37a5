// The weight of calls as they arrive through the bus (their containers still to be read)
// and of replies made here: bytes within a few of what the arguments hold, descriptors
// exactly; whoever answers the call afterwards still reads every argument; and a put's or
// an Invoke's values decoded where the call is taken answer as the answer decoding them does.
#include "remoting/serving/decode_ahead.h"
#include "remoting/serving/dispatch_stub.h"
#include "remoting/wire/error_replies.h"
#include "remoting/wire/call_weight.h"
#include "remoting/wire/wire_codec.h"

#include "broker/com_ptr.h"
#include "broker/pixel_grid.h"
#include "broker/safearray.h"
#include "broker/untyped_dispatch.h"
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

namespace varnel::test {
namespace {

using remoting::CallWeight;

// Both the suite's catcher and the last test's own one register under this path; they do not clash
// because each sits on a different connection.
const QString kPath = QStringLiteral("/weigh");

// Keeps every call that reaches it, unanswered.
class Catcher : public QDBusVirtualObject {
public:
    // Only ever appended to. The suite shares one catcher across its cases, so a call is found by
    // its position here, not by being first.
    QList<QDBusMessage> calls;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        calls << message;
        // True tells Qt the message has been dealt with, so Qt sends no error reply of its own for
        // it.
        return true;
    }
};

// A width x height grid of VT_I4 in its wire form, inline or in sealed memory.
QVariant WireGrid(int32_t width, int32_t height, remoting::Transport transport)
{
    // Allocate takes the highest index of each dimension, not its size: a 100 x 10 grid is asked
    // for as (99, 9), the bounds the last test reads back.
    PixelGrid grid = PixelGrid::Allocate(width - 1, height - 1);
    grid.Set(0, 0, 7);
    QVariant wire;
    size_t bytes = 0;
    EXPECT_EQ(remoting::EncodeVariant(grid.ToVariant(), &wire, &bytes, transport), S_OK);
    return wire;
}

// The arguments of a property write: an empty interface name, the property's name and the value.
// The QDBusVariant wrapper makes the value travel as a D-Bus variant, and the last test relies on
// finding it at index 2.
QVariantList SetGrid(const QVariant& wire)
{
    return {QString(), QStringLiteral("ImageData"), QVariant::fromValue(QDBusVariant(wire))};
}

QVariantList Descriptors(int count)
{
    QVariantList arguments;
    for (int i = 0; i < count; ++i) {
        QDBusUnixFileDescriptor descriptor;
        // giveFileDescriptor takes over the descriptor without duplicating it, so it is closed
        // with the last copy of the QDBusUnixFileDescriptor. setFileDescriptor would duplicate it
        // and leave the opened one to be closed here.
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

// One set of arguments and the weight expected of it. Both byte bounds are inclusive, leaving room
// for framing around the payload, while descriptors and shared bytes must match exactly.
struct WeightCase {
    std::string name;
    // A function rather than a ready list, so that each test makes its own grids and descriptors
    // while it runs, not when the table of cases is built.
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
    // Made on first use and never deleted, so the object registered with the process-wide session
    // connection stays valid however statics are torn down at exit.
    static Catcher& catcher()
    {
        static Catcher* kept = new Catcher;
        return *kept;
    }
    // The call as the receiver has it.
    static QDBusMessage Received(const QVariantList& arguments)
    {
        // A second connection, so that the call crosses the bus from one peer to another. Asking
        // for the same name again returns the connection already open.
        QDBusConnection sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("weigher"));
        QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), kPath,
                                                           QStringLiteral("org.varnel.Test"), QStringLiteral("Weigh"));
        call.setArguments(arguments);
        // Taken before sending: the shared list may already hold calls of earlier cases, and the
        // new one lands at exactly this index.
        const qsizetype before = catcher().calls.size();
        EXPECT_TRUE(sender.send(call));
        EXPECT_TRUE(WaitUntil([&] { return catcher().calls.size() > before; }));
        // If the wait ran out, value() yields a default message instead of reading past the end,
        // and the test fails on its expectations.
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
    // The reply is never sent, so a call with nothing but a path is enough to make it from. Its
    // arguments are still the Qt values put in, not containers read off the wire, yet the same
    // bounds must hold.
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

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The put's value in its variant, as received or read ahead.
QVariant PutValue(const QDBusMessage& call)
{
    return call.arguments().at(2).value<QDBusVariant>().variant();
}

class DecodeAhead : public testing::TestWithParam<AheadCase> {};

// A put decoded where it is taken answers as one decoded by its answer, and weighs as it came.
TEST_P(DecodeAhead, AnswersAsDecodingInTheAnswerDoes)
{
    const AheadCase& value = GetParam();
    const QList<QDBusMessage> calls = ReceivedOnItsOwnConnection(kProperties, SetGrid(value.wire()), 2);
    ASSERT_EQ(calls.size(), 2);
    const QDBusMessage inAnswer = calls[0];
    QDBusMessage ahead = calls[1];
    const CallWeight came = remoting::WeighMessage(inAnswer);
    EXPECT_NEAR(double(remoting::WeighAhead(ahead, UINT64_MAX).weight.bytes), double(came.bytes), 64);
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
    testing::Values(AheadCase{"ASmallGrid", [] { return WireGrid(100, 10, remoting::Transport::Inline); }, S_OK},
                    AheadCase{"AGridOfSealedMemorysSize", [] { return WireGrid(200, 200, remoting::Transport::Inline); },
                              S_OK},
                    AheadCase{"ABadBoolean", WireOfABadBoolean, E_INVALIDARG}),
    [](const testing::TestParamInfo<AheadCase>& info) { return CaseName(info.param.name); });

// Keeps, for each Invoke, how many values it was lent, where their list was and the first
// one as it came, then changes that one as a member may change an in/out argument.
class ValueTaker final : public UntypedDispatch<RefCounted<IDispatch>> {
public:
    struct Lent {
        uint32_t count = 0;
        const VARIANT* list = nullptr;
        Variant first;
    };
    std::vector<Lent> lent;

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        return QueryOneInterface<IDispatch>(this, iid, object, {IID_IUnknown, IID_IDispatch});
    }
    HRESULT Invoke(DISPID, const IID&, LCID, uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*, uint32_t*) override
    {
        Lent seen{params->cArgs, params->rgvarg, {}};
        if (params->cArgs > 0) {
            VARIANT& first = params->rgvarg[params->cArgs - 1];
            EXPECT_EQ(VariantCopy(&seen.first, &first), S_OK);
            first.lVal = 99;
        }
        lent.push_back(std::move(seen));
        return S_OK;
    }
};

struct InvokeCase {
    std::string name;
    // After the first, 7, which every row has.
    std::function<QVariantList()> values;
    HRESULT decoded;
    uint64_t decodedBytes;
};

QVariantList InvokeOf(const QVariantList& values)
{
    QVariantList av{7};
    av << values;
    return {int32_t{1}, QVariant::fromValue(ushort{DISPATCH_METHOD}), QVariant::fromValue(av)};
}

class InvokeAhead : public testing::TestWithParam<InvokeCase> {};

// An Invoke's values decoded where it is taken are what its answer lends the member, and
// are refused as the answer refused them: the answer reads the message no more, and a call
// answered anew lends the same list again.
TEST_P(InvokeAhead, TheAnswerLendsTheValuesDecodedAsTheCallWasTaken)
{
    const InvokeCase& row = GetParam();
    const QList<QDBusMessage> calls = ReceivedOnItsOwnConnection(QStringLiteral("org.varnel.Broker.Dispatch"),
                                                                 InvokeOf(row.values()), 2, QStringLiteral("Invoke"));
    ASSERT_EQ(calls.size(), 2);
    QDBusMessage ahead = calls[1];
    const remoting::AheadWeight weighed = remoting::WeighAhead(ahead, UINT64_MAX);
    EXPECT_TRUE(weighed.complete);
    EXPECT_EQ(weighed.weight.bytes, remoting::WeighMessage(calls[0]).bytes + row.decodedBytes);
    remoting::DecodeValueAhead(ahead);
    EXPECT_NE(ahead.arguments().at(2).metaType(), QMetaType::fromType<QDBusArgument>()) << "the message is not read again";

    const auto taker = ComPtr<ValueTaker>::Adopt(new ValueTaker);
    const QDBusMessage inAnswer = remoting::AnswerInvoke(taker.get(), calls[0]);
    const QDBusMessage first = remoting::AnswerInvoke(taker.get(), ahead);
    const QDBusMessage again = remoting::AnswerInvoke(taker.get(), ahead);
    for (const QDBusMessage& reply : {first, again}) {
        EXPECT_EQ(reply.type(), inAnswer.type());
        EXPECT_EQ(reply.errorName(), inAnswer.errorName());
        EXPECT_EQ(reply.errorMessage(), inAnswer.errorMessage());
    }
    EXPECT_EQ(inAnswer.errorName(), FAILED(row.decoded) ? remoting::ErrorNameFor(row.decoded) : QString());
    if (FAILED(row.decoded)) {
        EXPECT_TRUE(taker->lent.empty()) << "the member saw nothing";
        return;
    }
    ASSERT_EQ(taker->lent.size(), 3u);
    const auto count = static_cast<uint32_t>(row.values().size() + 1);
    for (const ValueTaker::Lent& lent : taker->lent)
        EXPECT_EQ(lent.count, count);
    EXPECT_EQ(taker->lent[1].first.lVal, 7);
    EXPECT_EQ(taker->lent[2].list, taker->lent[1].list);
    EXPECT_EQ(taker->lent[2].first.lVal, 99) << "answered anew, the call lends the list it was lent before";
}

QVariantList ManyBytes()
{
    return QVariantList(100000, QVariant::fromValue(uchar{1}));
}

// An Invoke's values are weighed no further than one value past the budget, so a call that
// its bound refuses is refused after reading a part of it; within the budget, whole.
TEST(WeighAhead, AnInvokeIsWeighedNoFurtherThanOneValuePastItsBudget)
{
    const QList<QDBusMessage> calls = ReceivedOnItsOwnConnection(QStringLiteral("org.varnel.Broker.Dispatch"),
                                                                 InvokeOf(ManyBytes()), 1, QStringLiteral("Invoke"));
    ASSERT_EQ(calls.size(), 1);
    QDBusMessage call = calls[0];
    const remoting::AheadWeight whole = remoting::WeighAhead(call, UINT64_MAX);
    // A byte: 8 as it travels and a VARIANT decoded.
    constexpr uint64_t kOneValue = 8 + 16;
    for (const uint64_t budget : {uint64_t{1000}, whole.weight.bytes / 2, whole.weight.bytes - kOneValue - 1}) {
        SCOPED_TRACE(budget);
        const remoting::AheadWeight part = remoting::WeighAhead(call, budget);
        EXPECT_FALSE(part.complete);
        EXPECT_GT(part.weight.bytes, budget);
        EXPECT_LE(part.weight.bytes, budget + kOneValue);
    }
    for (const uint64_t budget : {whole.weight.bytes - 1, whole.weight.bytes}) {
        const remoting::AheadWeight all = remoting::WeighAhead(call, budget);
        EXPECT_TRUE(all.complete);
        EXPECT_EQ(all.weight, whole.weight);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvokeAhead,
    testing::Values(
        InvokeCase{"ManyBytes", ManyBytes, S_OK, 100001 * 16},
        // A VARIANT each, and the string its BSTR: a length, 2 bytes a unit and a zero.
        InvokeCase{"AStringAndGrids",
                   [] {
                       return QVariantList{QStringLiteral("hello"), WireGrid(100, 10, remoting::Transport::Inline),
                                           WireGrid(200, 200, remoting::Transport::Inline)};
                   },
                   S_OK, 4 * 16 + 4 + 10 + 2},
        InvokeCase{"ABadBooleanAfterManyBytes", [] { return ManyBytes() << WireOfABadBoolean(); }, E_INVALIDARG,
                   100002 * 16},
        InvokeCase{"AnUnsignedNumber", [] { return QVariantList{5u}; }, DISP_E_BADVARTYPE, 2 * 16},
        InvokeCase{"StringsPastTheInlineLimitTogether",
                   [] { return QVariantList(2, QString(6 << 20, QLatin1Char('x'))); }, E_MESSAGE_TOO_LARGE,
                   3 * 16 + 2 * (6 + (12 << 20))}),
    [](const testing::TestParamInfo<InvokeCase>& info) { return CaseName(info.param.name); });

} // namespace
} // namespace varnel::test
