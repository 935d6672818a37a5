// Values between processes: a grid written and read back, the write's event inside the
// server before the write returns, the VARIANT wire form, and bad input from other
// programs refused with a clear error that changes nothing.

#include "peer_process.h"
#include "raw_wire_values.h"
#include "remote_calls.h"
#include "objects/echo_object.h"

#include "remoting/wire/wire_codec.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>

namespace varnel::test {
namespace {

// The four seals that shared memory must carry to be accepted. One missing is enough for a
// refusal, as the rows of bad input show by clearing them one at a time. It also masks the result
// of F_GET_SEALS, so a further seal the kernel may report does not disturb that comparison.
constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// Reaches one published image by two routes: object_ is the proxy a client would use, and Call
// with path_ sends hand-built D-Bus messages to the same object. A test can therefore write by one
// route and check by the other. Call is public because the rows of bad input use it through a
// RemoteImage&, where a test class derived from the fixture may not touch protected members.
class RemoteImage : public ::testing::Test {
public:
    // A raw call to the object, as a tool would send it.
    QDBusMessage Call(const QString& interfaceName, const QString& member, const QVariantList& arguments)
    {
        return CallPeer(server_.busName(), path_, interfaceName, member, arguments);
    }

protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use
        // object_ and path_ without checking them again.
        ASSERT_TRUE(server_.started());
        // The image starts as a 2 x 2 grid whose four cells hold this 9;
        // ToolsSeeTheGridAsElementTypeBoundsAndLittleEndianData depends on that value and size.
        ASSERT_EQ(server_.Publish(9), 1u);
        object_ = LookUp(ImageServer::kClsid);
        ASSERT_TRUE(object_);
        // A tool on the bus reaches the object at the path its lookup service names.
        const QDBusMessage found = CallPeer(server_.busName(), "/org/varnel/RunningObjectTable",
                                            "org.varnel.Broker.RunningObjectTable", "Lookup",
                                            {QString::fromLatin1(ImageServer::kClsid)});
        ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage) << found.errorMessage().toStdString();
        path_ = found.arguments().at(0).value<QDBusObjectPath>().path();
    }

    // Asks through the proxy at the time of the call, so a test can compare the server's grid
    // before and after a step. The check is an EXPECT because GoogleTest's ASSERT macros return
    // without a value and do not compile in a function that has a result.
    ArrayShape StoredGrid()
    {
        Variant value;
        EXPECT_EQ(GetByName(object_.get(), u"ImageData", &value), S_OK);
        return ShapeOf(value);
    }

    // Members are destroyed in reverse order of declaration, so the proxy in object_ is released
    // before server_ is torn down. Keep the server first.
    ImageServer server_;
    ComPtr<IDispatch> object_;
    QString path_;
};

TEST_F(RemoteImage, AWrittenGridReadsBackEqual)
{
    // y stays below 451 while x is multiplied by 7919, so no two cells are equal and swapped
    // dimensions would show: cell (1, 0) holds 7919, cell (0, 1) holds 1. The largest value, 619 *
    // 7919 + 450 = 4902311, fits in 32 bits.
    const Variant grid = Int32Grid(620, 451, [](uint32_t x, uint32_t y) { return static_cast<int32_t>(x * 7919 + y); });
    // The lower-case name here and "ImageData" in StoredGrid must reach the same property: names
    // match without regard to case.
    ASSERT_EQ(PutByName(object_.get(), u"imagedata", grid), S_OK);
    EXPECT_EQ(StoredGrid(), ShapeOf(grid));
}

TEST_F(RemoteImage, TheServersEventHasRunBeforeThePutReturns)
{
    // A slow event handler: were the reply sent before it ran, the log would lack its line.
    ASSERT_EQ(server_.Control("SetEventDelay", {300}).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(PutByName(object_.get(), u"ImageData", Int32Grid(3, 2, [](uint32_t, uint32_t) { return 1; })), S_OK);
    // Comparing the whole log, not searching it, also shows that one put raises one event and not
    // two.
    EXPECT_EQ(server_.LogLines(), QStringList{"1 event"});
}

TEST_F(RemoteImage, GridsOverTheInlineLimitReachOnlyPeersThatTakeSharedMemory)
{
    // 2900 x 2900 x 4 bytes: over the 32 MiB inline limit, so the proxy passes it in shared memory.
    const Variant huge = Int32Grid(2900, 2900, [](uint32_t x, uint32_t y) { return static_cast<int32_t>(x * 31 + y); });
    // 33640000 bytes against a limit of 33554432. The same grid goes through here and fails for
    // the raw callers below, so the difference lies in how the caller takes the result and not in
    // the stored value.
    ASSERT_EQ(PutByName(object_.get(), u"ImageData", huge), S_OK);
    EXPECT_EQ(StoredGrid(), ShapeOf(huge));
    // Callers that take no file descriptors get a clear error instead.
    const QVariantList get = {kImageDataId, QVariant::fromValue(ushort{DISPATCH_PROPERTYGET}), QVariantList{}};
    // A property Get has no argument in which to ask for shared memory, and this Invoke sends
    // DISPATCH_PROPERTYGET without kResultInSharedMemory. Neither caller has said that it takes a
    // descriptor, so the server must answer with an error and not with an "h" the caller did not
    // expect.
    for (const QDBusMessage& got : {Call(kProperties, "Get", {kImageInterface, "ImageData"}), Call(kDispatch, "Invoke", get)}) {
        EXPECT_EQ(got.errorName(), "org.varnel.Broker.Error.TooLarge");
        EXPECT_TRUE(got.errorMessage().startsWith("0x800710F0: ")) << got.errorMessage().toStdString();
    }
}

TEST_F(RemoteImage, ArraysOverTheSharedLimitAreRefusedBeforeTheyAreSent)
{
    // 16385 x 16384 x 4 bytes: past the 1 GiB limit; its pages are never touched.
    const SAFEARRAYBOUND bounds[2] = {{16385, 0}, {16384, 0}};
    const Variant huge = Variant::AdoptArray(VT_I4, SafeArrayCreate(VT_I4, 2, bounds));
    // A failed allocation stops the test here. Without this check a null array would be put, and
    // the call could be refused for a reason other than its size.
    ASSERT_TRUE(huge.parray);
    EXPECT_EQ(PutByName(object_.get(), u"ImageData", huge), E_MESSAGE_TOO_LARGE);
    // The error code alone would not show whether the object had already taken the value; an empty
    // event count does.
    EXPECT_EQ(server_.CountInLog("1 event"), 0);
}

TEST_F(RemoteImage, WhatAWriteTakesInAReadGivesBack)
{
    // The product starts from a qsizetype, so it is computed in that type and not in the 32 bits
    // of width and height.
    const auto rawSet = [this](uint width, uint height) {
        const QVariant grid = RawArrayValue(VT_I4, {{0, width}, {0, height}}, qsizetype{4} * width * height);
        return Call(kProperties, "Set", {kImageInterface, "ImageData", QVariant::fromValue(QDBusVariant(grid))});
    };
    // The reply holds a QDBusVariant around a QDBusArgument that is still encoded, and >> decodes
    // it into the raw struct. A failed call is recorded and yields an empty array, which then
    // fails the caller's comparison as well; a lambda with a result cannot use ASSERT.
    const auto rawGet = [this] {
        const QDBusMessage got = Call(kProperties, "Get", {kImageInterface, "ImageData"});
        RawArray array;
        if (got.type() == QDBusMessage::ReplyMessage)
            got.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>() >> array;
        else
            ADD_FAILURE() << got.errorMessage().toStdString();
        return array;
    };
    // 1348 x 6223 values and two bounds: 32 MiB exactly, the most one value may carry.
    const QDBusMessage atLimit = rawSet(1348, 6223);
    // The sum behind the edge: 1348 * 6223 * 4 = 33554416 bytes of data, and two bounds of 8 bytes
    // each bring it to 33554432.
    ASSERT_EQ(atLimit.type(), QDBusMessage::ReplyMessage) << atLimit.errorMessage().toStdString();
    // RawArrayValue fills its data with 0x01 bytes, so the expected content can be built from the
    // size alone.
    const QByteArray stored(qsizetype{4} * 1348 * 6223, '\x01');
    EXPECT_EQ(rawGet().data, stored);
    // 32 MiB of data, and the bounds on top of it.
    EXPECT_EQ(rawSet(2048, 4096).errorName(), "org.varnel.Broker.Error.TooLarge");
    // The refused 2048 x 4096 grid is 16 bytes longer than the stored one, so had it replaced the
    // old grid, even the length would differ here.
    EXPECT_EQ(rawGet().data, stored);
}

// The arithmetic is unsigned, so it wraps modulo 2^32 with a defined result, and large grids
// cannot overflow a signed type. Cell (0, 0) is 0, cell (0, 1) is 40503, and cell (1, 0) is
// 2654435761, which reads as -1640531535 once it is signed.
int32_t Pattern(uint32_t x, uint32_t y)
{
    return static_cast<int32_t>((x * 2654435761u) ^ (y * 40503u));
}

// The sizes straddle both limits: 8187 values stay 4 bytes under the shared-memory threshold, 8188
// reach it and 8189 pass it, while 2900 x 2900 lies over the inline limit. The grids go into the
// same object one after another, so a read that still returned the previous grid would fail on its
// bounds.
TEST_F(RemoteImage, GridsOfEverySizeCrossBothWaysUnchanged)
{
    // Around the shared-memory threshold: 8188 values and two bounds count 32 KiB exactly.
    std::vector<std::pair<uint32_t, uint32_t>> sizes = {
        {1, 1}, {3, 5}, {8187, 1}, {8188, 1}, {8189, 1}, {619, 450}, {2049, 2047}, {2900, 2900}};
#ifndef __SANITIZE_ADDRESS__ // 256 MiB held several times over is too much beside the sanitizer
    sizes.emplace_back(8192, 8192);
#endif
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const Variant grid = Int32Grid(width, height, Pattern);
        ASSERT_EQ(PutByName(object_.get(), u"ImageData", grid), S_OK);
        EXPECT_EQ(StoredGrid(), ShapeOf(grid));
    }
}

// Writes value into the first and the last cell of an array of 32-bit integers.
void WriteEnds(VARIANT& grid, int32_t value)
{
    auto* cells = static_cast<int32_t*>(SafeArrayDataForWriting(grid.parray));
    // In a helper, ASSERT returns from the helper alone. The calling test goes on, now with the
    // failure recorded.
    ASSERT_NE(cells, nullptr);
    cells[0] = value;
    cells[SafeArrayElementCount(grid.parray) - 1] = value;
}

// Each side may hold the grid in shared memory, where one holder's write could show through to
// another. The sizes therefore cover a small inline grid, one exactly at the threshold and two
// well above it.
TEST_F(RemoteImage, NoHolderOnEitherSideSeesAnothersWrites)
{
    for (const auto& [width, height] : std::vector<std::pair<uint32_t, uint32_t>>{{3, 2}, {8188, 1}, {619, 450}, {2049, 2047}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        Variant sent = Int32Grid(width, height, Pattern);
        // Taken before the first write, as the reference for the later checks. Pattern gives 0 for
        // the first cell, so writing -1 or -2 there is a real change.
        const ArrayShape original = ShapeOf(sent);
        ASSERT_EQ(PutByName(object_.get(), u"ImageData", sent), S_OK);
        WriteEnds(sent, -1);
        EXPECT_EQ(StoredGrid(), original) << "the sender's array after the put";

        Variant first, second;
        ASSERT_EQ(GetByName(object_.get(), u"ImageData", &first), S_OK);
        // Both reads come before either copy is written. Were the second read made after the
        // write, it would not show whether two copies handed out earlier share their cells.
        ASSERT_EQ(GetByName(object_.get(), u"ImageData", &second), S_OK);
        WriteEnds(first, -2);
        EXPECT_EQ(ShapeOf(second), original) << "another caller's copy";
        EXPECT_EQ(StoredGrid(), original) << "the object, once a caller wrote its copy";

        // Read, change, write: what goes back is the changed grid.
        ASSERT_EQ(PutByName(object_.get(), u"ImageData", first), S_OK);
        EXPECT_EQ(StoredGrid(), ShapeOf(first));
        // Guards the test itself: if WriteEnds had changed nothing, the comparisons above would
        // pass without proving anything.
        EXPECT_NE(StoredGrid(), original);
    }
}

// One row: the size to store, the Invoke flags to read it with, and the D-Bus signature the result
// must then have.
struct ReplyForm {
    uint32_t width, height;
    ushort flags;
    // In both forms q is the element type and a(iu) the list of bounds, a signed lower bound and
    // an unsigned count. They differ in the last field: ay carries the bytes in the message, h a
    // file descriptor.
    const char* signature;
};

TEST_F(RemoteImage, ResultsComeInSealedMemoryOnlyToCallersThatAskAndOnlyWhenLarge)
{
    const ushort get = DISPATCH_PROPERTYGET;
    const ushort getShared = DISPATCH_PROPERTYGET | remoting::kResultInSharedMemory;
    // The first two rows differ in the flag alone, the others in size alone. With the flag set,
    // 8187 values count 8187 * 4 + 16 = 32764 bytes and still come inline; 8188 count 32768 and
    // come as a descriptor, so reaching the threshold is enough.
    const std::vector<ReplyForm> rows = {
        {619, 450, get, "(qa(iu)ay)"},     {619, 450, getShared, "(qa(iu)h)"},
        {3, 2, getShared, "(qa(iu)ay)"},   {8187, 1, getShared, "(qa(iu)ay)"},
        {8188, 1, getShared, "(qa(iu)h)"}, {8189, 1, getShared, "(qa(iu)h)"},
    };
    for (const ReplyForm& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << ", flags " << row.flags);
        const Variant grid = Int32Grid(row.width, row.height, Pattern);
        const std::vector<uint8_t> data = ShapeOf(grid).data;
        ASSERT_EQ(PutByName(object_.get(), u"ImageData", grid), S_OK);
        const QDBusMessage got = Call(kDispatch, "Invoke", {kImageDataId, QVariant::fromValue(row.flags), QVariantList{}});
        ASSERT_EQ(got.type(), QDBusMessage::ReplyMessage) << got.errorMessage().toStdString();
        const QDBusArgument wire = got.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>();
        ASSERT_EQ(wire.currentSignature().toStdString(), row.signature);
        // Rows answered inline are finished once their signature matches; what follows needs a
        // descriptor.
        if (wire.currentSignature() != "(qa(iu)h)")
            continue;
        RawSharedArray array;
        wire >> array;
        // The descriptor still belongs to array.data, so it must not be closed here and is valid
        // as long as array lives.
        const int fd = array.data.fileDescriptor();
        // The receiver's copy is beyond the reach of anyone holding the descriptor.
        EXPECT_EQ(fcntl(fd, F_GET_SEALS) & kAllSeals, kAllSeals);
        // Seals are also tried out, not just read: F_SEAL_SHRINK must stop the truncation, and
        // F_SEAL_WRITE both the write and a new writable shared mapping.
        EXPECT_NE(ftruncate(fd, 0), 0);
        EXPECT_NE(pwrite(fd, "x", 1, 0), 1);
        EXPECT_EQ(mmap(nullptr, data.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
        // One byte more than expected, so that memory longer than the data shows as a longer read.
        // For 8188 values the buffer has 32753 bytes and the read must return 32752; the spare
        // byte is dropped before the contents are compared.
        std::vector<uint8_t> stored(data.size() + 1);
        EXPECT_EQ(pread(fd, stored.data(), stored.size(), 0), static_cast<ssize_t>(data.size()));
        stored.pop_back();
        EXPECT_EQ(stored, data);
    }
}

// No write comes first, so this reads the grid the fixture published. Its four cells of 9 travel
// as 16 bytes, the low byte of each cell first: 09 00 00 00.
TEST_F(RemoteImage, ToolsSeeTheGridAsElementTypeBoundsAndLittleEndianData)
{
    const QDBusMessage got = Call(kProperties, "Get", {kImageInterface, "ImageData"});
    ASSERT_EQ(got.type(), QDBusMessage::ReplyMessage) << got.errorMessage().toStdString();
    const QDBusArgument wire = got.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    ASSERT_EQ(wire.currentSignature(), "(qa(iu)ay)");
    RawArray array;
    wire >> array;
    EXPECT_EQ(array.elementType, VT_I4);
    ASSERT_EQ(array.bounds.size(), 2);
    EXPECT_EQ(std::make_pair(array.bounds[0].lowerBound, array.bounds[0].count), std::make_pair(0, 2u));
    EXPECT_EQ(std::make_pair(array.bounds[1].lowerBound, array.bounds[1].count), std::make_pair(0, 2u));
    EXPECT_EQ(array.data, QByteArray::fromHex("09000000090000000900000009000000"));
}

// --- Bad input, as any program on the bus could send it ----------------------------------

struct BadInput {
    const char* what;
    std::function<QDBusMessage(RemoteImage&)> send;
    const char* errorName;
};

// Properties.Set takes its value as a D-Bus variant. Without this wrapper the value would travel
// under its own type, and the call would fail on its signature before the value was looked at.
QVariant InVariant(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

// giveFileDescriptor hands over ends[0] without duplicating it, so closing it here as well would
// break the result; the write end has no owner and is closed. If pipe fails, the invalid
// descriptor is returned.
QDBusUnixFileDescriptor PipeEnd()
{
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    QDBusUnixFileDescriptor end;
    end.giveFileDescriptor(ends[0]);
    close(ends[1]);
    return end;
}

TEST_F(RemoteImage, AnArrayOfExactlyTheSharedLimitIsTaken)
{
    // 16384 x 16384 x 4 bytes of data is 1 GiB: the limit counts the data, not the bounds.
    const QDBusUnixFileDescriptor holes = SealedHoles(off_t{16384} * 16384 * 4);
    ASSERT_TRUE(holes.isValid());
    const QDBusMessage reply = Call(kProperties, "Set",
                                    {kImageInterface, "ImageData",
                                     InVariant(RawValue(RawSharedArray{VT_I4, {{0, 16384}, {0, 16384}}, holes}))});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    Variant stored;
    ASSERT_EQ(GetByName(object_.get(), u"ImageData", &stored), S_OK);
    // The type must be right before parray is read: for another type the same bytes of the
    // VARIANT's union hold something else.
    ASSERT_EQ(stored.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(SafeArrayElementCount(stored.parray), uint64_t{16384} * 16384);
}

// TypeMismatch and BadVarType mark two stages. A string, a 16-bit array or an array variant
// without an array has a wire form and is refused because this property does not take it. An
// unsigned number, a list of strings or element type 999 has none, and is refused whatever the
// member.
TEST_F(RemoteImage, BadInputGetsAClearErrorAndChangesNothing)
{
    constexpr int kImageData = kImageDataId;
    // The inner lambda copies the value, since it runs long after the call that built it has
    // returned.
    const auto set = [](QVariant value) {
        return [value](RemoteImage& self) {
            return self.Call(kProperties, "Set", {kImageInterface, "ImageData", InVariant(value)});
        };
    };
    const auto shared = [](ushort elementType, QList<RawBound> bounds, QDBusUnixFileDescriptor data) {
        return RawValue(RawSharedArray{elementType, std::move(bounds), std::move(data)});
    };
    // Exactly the size of a 2 x 2 grid of 32-bit cells, so in the rows with a seal missing nothing
    // but the seal is wrong. Read as eight booleans, the same bytes give 0x0101, which is neither
    // VARIANT_TRUE nor VARIANT_FALSE.
    const QByteArray sixteenBytes(16, '\x01');
    const auto invoke = [](QVariantList arguments) {
        return [arguments](RemoteImage& self) { return self.Call(kDispatch, "Invoke", arguments); };
    };
    // Numbers behind some rows: bounds of 4 and 3 promise 48 bytes where 10 come; a lower bound of
    // 2147483647 with two elements would need index 2147483648; 20 and 12 bytes are one cell more
    // and one less than a 2 x 2 grid needs. The last row has both too large bounds and too little
    // memory, and its TooLarge shows that the limit is applied before the sizes are compared.
    const std::vector<BadInput> rows = {
        {"a string", set(QStringLiteral("hello")), "org.varnel.Broker.Error.TypeMismatch"},
        {"a single number", set(5), "org.varnel.Broker.Error.TypeMismatch"},
        {"an empty value", set(RawValue(RawMarker{VT_EMPTY})), "org.varnel.Broker.Error.TypeMismatch"},
        {"a marker that is neither VT_EMPTY nor VT_NULL", set(RawValue(RawMarker{VT_I4})),
         "org.varnel.Broker.Error.BadVarType"},
        {"an array of VT_EMPTY elements", set(RawArrayValue(VT_EMPTY, {{0, 1}}, 4)), "org.varnel.Broker.Error.BadVarType"},
        {"an array of 16-bit integers", set(RawArrayValue(VT_I2, {{0, 2}}, 4)), "org.varnel.Broker.Error.TypeMismatch"},
        {"an array variant holding no array", set(RawArrayValue(VT_I4, {}, 0)), "org.varnel.Broker.Error.TypeMismatch"},
        {"bounds that disagree with the data", set(RawArrayValue(VT_I4, {{0, 4}, {0, 3}}, 10)),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"bounds past the 32-bit index range", set(RawArrayValue(VT_I4, {{2147483647, 2}}, 8)),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"data without bounds", set(RawArrayValue(VT_I4, {}, 4)), "org.varnel.Broker.Error.InvalidArgs"},
        {"an unknown element type", set(RawArrayValue(999, {{0, 1}}, 4)), "org.varnel.Broker.Error.BadVarType"},
        {"booleans that are neither true nor false", set(RawArrayValue(VT_BOOL, {{0, 2}}, 4)),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"an unsigned number", set(QVariant::fromValue(5u)), "org.varnel.Broker.Error.BadVarType"},
        {"a list of strings", set(QStringList{"a"}), "org.varnel.Broker.Error.BadVarType"},
        {"a structure of another shape", set(RawValue(RawPair{1, 2})), "org.varnel.Broker.Error.BadVarType"},
        {"an unknown property",
         [](RemoteImage& self) { return self.Call(kProperties, "Set", {kImageInterface, "NoSuch", InVariant(1)}); },
         "org.freedesktop.DBus.Error.UnknownProperty"},
        {"an interface the object lacks",
         [](RemoteImage& self) { return self.Call(kProperties, "Set", {"org.other.Thing", "ImageData", InVariant(1)}); },
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"an unknown member name",
         [](RemoteImage& self) { return self.Call(kDispatch, "GetIDsOfNames", {QStringList{"NoSuch"}}); },
         "org.varnel.Broker.Error.UnknownName"},
        {"an unknown DISPID", invoke({12345, QVariant::fromValue(ushort{2}), QVariantList{}}),
         "org.varnel.Broker.Error.MemberNotFound"},
        {"a put without its value", invoke({kImageData, QVariant::fromValue(ushort{4}), QVariantList{}}),
         "org.varnel.Broker.Error.BadParamCount"},
        {"a put with two values", invoke({kImageData, QVariant::fromValue(ushort{4}), QVariantList{1, 2}}),
         "org.varnel.Broker.Error.BadParamCount"},
        {"Invoke flags that mean nothing", invoke({kImageData, QVariant::fromValue(ushort{0x40}), QVariantList{}}),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"Invoke with the wrong argument types", invoke({"ImageData", QVariant::fromValue(ushort{4}), QVariantList{}}),
         "org.freedesktop.DBus.Error.InvalidArgs"},
        // A sender that could still change the memory after the check is refused.
        {"shared memory without seals", set(shared(VT_I4, {{0, 2}, {0, 2}}, Memfd(sixteenBytes, 0))),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"shared memory that can still be written", set(shared(VT_I4, {{0, 2}, {0, 2}}, Memfd(sixteenBytes, kAllSeals & ~F_SEAL_WRITE))),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"shared memory that can still shrink", set(shared(VT_I4, {{0, 2}, {0, 2}}, Memfd(sixteenBytes, kAllSeals & ~F_SEAL_SHRINK))),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"shared memory that can still grow", set(shared(VT_I4, {{0, 2}, {0, 2}}, Memfd(sixteenBytes, kAllSeals & ~F_SEAL_GROW))),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"shared memory whose seals can still change", set(shared(VT_I4, {{0, 2}, {0, 2}}, Memfd(sixteenBytes, kAllSeals & ~F_SEAL_SEAL))),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"shared memory larger than its bounds", set(shared(VT_I4, {{0, 2}, {0, 2}}, Memfd(QByteArray(20, '\x01'), kAllSeals))),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"shared memory smaller than its bounds", set(shared(VT_I4, {{0, 2}, {0, 2}}, Memfd(QByteArray(12, '\x01'), kAllSeals))),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"shared memory without bounds", set(shared(VT_I4, {}, Memfd(sixteenBytes, kAllSeals))),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"shared booleans that are neither true nor false", set(shared(VT_BOOL, {{0, 8}}, Memfd(sixteenBytes, kAllSeals))),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"a descriptor that is no memory but a pipe", set(shared(VT_I4, {{0, 2}, {0, 2}}, PipeEnd())),
         "org.varnel.Broker.Error.InvalidArgs"},
        {"shared memory past the 1 GiB limit", set(shared(VT_I4, {{0, 16385}, {0, 16384}}, Memfd(sixteenBytes, kAllSeals))),
         "org.varnel.Broker.Error.TooLarge"},
    };
    const ArrayShape before = StoredGrid();
    for (const BadInput& row : rows) {
        SCOPED_TRACE(row.what);
        const QDBusMessage reply = row.send(*this);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName().toStdString(), row.errorName) << reply.errorMessage().toStdString();
        // Errors under the broker's own names carry an HRESULT in front of their text, such as
        // "0x80020008: "; the standard org.freedesktop names have none, so they are left out of
        // this check.
        if (reply.errorName().startsWith("org.varnel.")) {
            EXPECT_TRUE(reply.errorMessage().contains(QRegularExpression("^0x8[0-9A-F]{7}: ")))
                << reply.errorMessage().toStdString();
        }
        EXPECT_EQ(StoredGrid(), before) << "the server keeps serving and its grid stays";
    }
    // Covers what comparing grids cannot: a write that stored an equal grid would leave the shape
    // as it was, but would have logged an event.
    EXPECT_EQ(server_.CountInLog("1 event"), 0);
}

// Refused as it was while the answer still decoded an Invoke's values: the same name and
// the same message, before the object sees anything.
TEST_F(RemoteImage, BadInvokeValuesAreRefusedByNameAndMessageAndChangeNothing)
{
    struct Row {
        const char* what;
        QString interfaceName;
        QString member;
        QVariantList arguments;
        const char* errorName;
        const char* errorMessage;
    };
    // fromValue keeps the list together as the third argument, which goes out as av, an array of
    // variants. Flag 4 is DISPATCH_PROPERTYPUT.
    const auto put = [](QVariantList values) {
        return QVariantList{kImageDataId, QVariant::fromValue(ushort{4}), QVariant::fromValue(values)};
    };
    // A valid grid. Beside it, a bad or surplus second value is the one thing wrong with the call.
    const QVariant grid = RawArrayValue(VT_I4, {{0, 2}, {0, 2}}, 16);
    const QString halfTheLimit(6 << 20, QLatin1Char('x'));
    // Some rows fix the order of the checks. Flag 0x40 together with an unsigned number gives
    // InvalidArgs, so flags are judged before values. A list of integers fails on the signature,
    // before its values matter. A call that names no interface, which D-Bus allows, must be
    // refused just like one that does.
    const std::vector<Row> rows = {
        {"an unsigned number", kDispatch, "Invoke", put({5u}), "org.varnel.Broker.Error.BadVarType",
         "0x80020008: Bad variable type"},
        {"an unsigned number after a grid", kDispatch, "Invoke", put({grid, 5u}), "org.varnel.Broker.Error.BadVarType",
         "0x80020008: Bad variable type"},
        {"an unsigned number, no interface named", {}, "Invoke", put({5u}), "org.varnel.Broker.Error.BadVarType",
         "0x80020008: Bad variable type"},
        {"booleans that are neither true nor false", kDispatch, "Invoke", put({RawArrayValue(VT_BOOL, {{0, 2}}, 4)}),
         "org.varnel.Broker.Error.InvalidArgs", "0x80070057: Invalid argument"},
        {"bounds that disagree with the data", kDispatch, "Invoke", put({RawArrayValue(VT_I4, {{0, 4}}, 10)}),
         "org.varnel.Broker.Error.InvalidArgs", "0x80070057: Invalid argument"},
        {"strings past the inline limit together", kDispatch, "Invoke", put({halfTheLimit, halfTheLimit}),
         "org.varnel.Broker.Error.TooLarge", "0x800710F0: The value is too large to send"},
        {"flags that mean nothing, before a bad value", kDispatch, "Invoke",
         {kImageDataId, QVariant::fromValue(ushort{0x40}), QVariant::fromValue(QVariantList{5u})},
         "org.varnel.Broker.Error.InvalidArgs", "0x80070057: Invalid argument"},
        {"a put of a grid and a value too many", kDispatch, "Invoke", put({grid, 1}),
         "org.varnel.Broker.Error.BadParamCount", "0x8002000E: Invalid number of parameters"},
        {"values in an array of integers", kDispatch, "Invoke",
         {kImageDataId, QVariant::fromValue(ushort{4}), QVariant::fromValue(QList<int>{1, 2})},
         "org.freedesktop.DBus.Error.InvalidArgs", "org.varnel.Broker.Dispatch.Invoke takes (iqav), not (iqai)"},
    };
    const ArrayShape before = StoredGrid();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QDBusMessage reply = Call(row.interfaceName, row.member, row.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName().toStdString(), row.errorName);
        EXPECT_EQ(reply.errorMessage().toStdString(), row.errorMessage);
        EXPECT_EQ(StoredGrid(), before) << "the server keeps serving and its grid stays";
    }
    EXPECT_EQ(server_.CountInLog("1 event"), 0);
}

// An Invoke's values count as they travel and as they are held decoded, a VARIANT each:
// one of millions of bytes that would hold more than its client may have waiting is
// refused before it is decoded, and one within it reaches the member.
TEST_F(RemoteImage, AnInvokesValuesCountAlsoAsTheyAreHeldDecoded)
{
    // 8 bytes each as they travel, 16 decoded: 3 Mi of them hold 72 MiB, 1 Mi 24 MiB.
    const auto putOfBytes = [](qsizetype count) {
        return QVariantList{kImageDataId, QVariant::fromValue(ushort{4}),
                            QVariant::fromValue(QVariantList(count, QVariant::fromValue(uchar{1})))};
    };
    // 3 << 20 is 3145728 values, and the 67108864 in the message is a limit of 64 MiB. The refusal
    // has a standard D-Bus name and no HRESULT, unlike the broker's answers about a value.
    const QDBusMessage past = Call(kDispatch, "Invoke", putOfBytes(3 << 20));
    EXPECT_EQ(past.errorName().toStdString(), "org.freedesktop.DBus.Error.LimitsExceeded");
    EXPECT_EQ(past.errorMessage().toStdString(), "too many bytes waiting from this client (67108864)");
    // An error is the wanted outcome here: a put takes one value, so BadParamCount shows that the
    // call passed the limit and was judged by its number of values.
    const QDBusMessage within = Call(kDispatch, "Invoke", putOfBytes(1 << 20));
    EXPECT_EQ(within.errorName().toStdString(), "org.varnel.Broker.Error.BadParamCount") << "the member saw every value";
}

// Repeats faults from the raw rows through the proxy, where a client sees an HRESULT and no D-Bus
// error name: UnknownName must come back as DISP_E_UNKNOWNNAME, BadParamCount as
// DISP_E_BADPARAMCOUNT, and so on.
TEST_F(RemoteImage, TheProxyTurnsErrorRepliesBackIntoTheirHresults)
{
    Variant value;
    EXPECT_EQ(GetByName(object_.get(), u"NoSuch", &value), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(PutByName(object_.get(), u"ImageData", Variant::Int16(3)), DISP_E_TYPEMISMATCH);
    DISPPARAMS none;
    // Calls Invoke directly, because GetByName would have to find a name first and could not send
    // a DISPID that does not exist.
    EXPECT_EQ(object_->Invoke(12345, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(object_->Invoke(kImageDataId, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &none, nullptr, nullptr,
                              nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(server_.CountInLog("1 event"), 0);
}

// --- Every value with a wire form crosses unchanged -----------------------------------------

Variant Array(VARTYPE elementType, std::initializer_list<SAFEARRAYBOUND> bounds)
{
    SAFEARRAY* array = SafeArrayCreate(elementType, static_cast<uint32_t>(bounds.size()), bounds.begin());
    auto* bytes = static_cast<uint8_t*>(array->pvData);
    for (uint64_t i = 0; i < SafeArrayElementCount(array) * array->cbElements; ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 1);
    if (elementType == VT_BOOL) // only true and false are booleans
        for (uint64_t i = 0; i < SafeArrayElementCount(array); ++i)
            static_cast<VARIANT_BOOL*>(array->pvData)[i] = i % 2 ? VARIANT_TRUE : VARIANT_FALSE;
    return Variant::AdoptArray(elementType, array);
}

// The type is set first, and fill must then set the union member that belongs to it. VT_NULL has
// no member, so its fill is empty.
Variant Scalar(VARTYPE type, const std::function<void(VARIANT&)>& fill)
{
    Variant value;
    value.vt = type;
    fill(value);
    return value;
}

bool SameValue(const VARIANT& a, const VARIANT& b)
{
    if (a.vt != b.vt)
        return false;
    // Must come before the switch: a type with the VT_ARRAY bit equals none of the cases and would
    // end in the default as unequal.
    if (a.vt & VT_ARRAY)
        return ShapeOf(a) == ShapeOf(b);
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I2: return a.iVal == b.iVal;
    case VT_I4: return a.lVal == b.lVal;
    case VT_R8: return a.dblVal == b.dblVal;
    case VT_BOOL: return a.boolVal == b.boolVal;
    case VT_UI1: return a.bVal == b.bVal;
    // Compared by stored length and not up to a terminator, so a string cut at an embedded null
    // would count as different.
    case VT_BSTR: return std::u16string_view(a.bstrVal, SysStringLen(a.bstrVal)) ==
                         std::u16string_view(b.bstrVal, SysStringLen(b.bstrVal));
    // A type without a case counts as unequal, so a new row with a new type fails until it is
    // given a comparison here.
    default: return false;
    }
}

// A server with an echo object, and a proxy for it.
class RemoteValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        ASSERT_EQ(server.Control("PublishEcho").type(), QDBusMessage::ReplyMessage);
        echo = LookUp(kEchoClassId);
        ASSERT_TRUE(echo);
    }

    ImageServer server;
    ComPtr<IDispatch> echo;
};

// The log keeps the spelling that was asked for, which lets the counts at the end tell these
// lookups from others. The value changes on each pass, so an answer left over from the pass before
// would fail.
TEST_F(RemoteValues, AProxyAsksForNoNameTheLookupShippedAndForAnUnknownOneEachTime)
{
    // Spellings of its own: the lookup shipped the property's DISPID under its own.
    for (int16_t i = 0; i < 3; ++i) {
        ASSERT_EQ(PutByName(echo.get(), u"vALUE", Variant::Int16(i)), S_OK);
        Variant back;
        ASSERT_EQ(GetByName(echo.get(), u"vALUE", &back), S_OK);
        EXPECT_EQ(back.iVal, i);
    }
    Variant back;
    ASSERT_EQ(GetByName(echo.get(), u"vALUe", &back), S_OK);
    EXPECT_EQ(GetByName(echo.get(), u"NoSuch", &back), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(GetByName(echo.get(), u"NoSuch", &back), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(server.CountInLog("0 asked vALUE"), 0);
    EXPECT_EQ(server.CountInLog("0 asked vALUe"), 0);
    EXPECT_EQ(server.CountInLog("0 asked NoSuch"), 2) << "a refused name is not remembered";
}

TEST_F(RemoteValues, EveryValueWithAWireFormCrossesUnchanged)
{
    // Edges among the rows: -2147483647 - 1 is the smallest 32-bit integer, written so because
    // 2147483648 is no int; U+1F600 takes two UTF-16 units; the byte array runs from index -1 to
    // 1; and a 4 x 0 array has bounds but no data, unlike the array variant that holds no array.
    const std::vector<std::pair<const char*, Variant>> rows = {
        {"VT_EMPTY", Variant()},
        {"VT_NULL", Scalar(VT_NULL, [](VARIANT&) {})},
        {"VT_I2", Variant::Int16(-7)},
        {"VT_I4", Variant::Int32(-2147483647 - 1)},
        {"VT_R8", Variant::Double(-2.5e300)},
        {"VT_BOOL", Scalar(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; })},
        {"VT_UI1", Scalar(VT_UI1, [](VARIANT& v) { v.bVal = 200; })},
        {"VT_BSTR", Variant::String(u"Gr\u00fc\u00dfe \U0001F600")},
        {"VT_BSTR empty", Variant::String(u"")},
        {"1-D bytes from -1", Array(VT_UI1, {{3, -1}})},
        {"3-D doubles", Array(VT_R8, {{2, 1}, {1, 0}, {2, 5}})},
        {"16-bit integers with an empty dimension", Array(VT_I2, {{4, 0}, {0, 0}})},
        {"booleans", Array(VT_BOOL, {{3, 0}})},
        {"32-bit integers without an array", Variant::AdoptArray(VT_I4, nullptr)},
        {"a 619 x 450 grid", Int32Grid(620, 451, [](uint32_t x, uint32_t y) { return static_cast<int32_t>(x ^ (y << 12)); })},
    };
    for (const auto& [what, value] : rows) {
        SCOPED_TRACE(what);
        ASSERT_EQ(PutByName(echo.get(), u"Value", value), S_OK);
        Variant back;
        ASSERT_EQ(GetByName(echo.get(), u"value", &back), S_OK);
        EXPECT_TRUE(SameValue(back, value)) << "came back as type " << back.vt;
    }

    // Kept out of the table because SameValue demands equal types, and this value comes back as a
    // double. 1.5 is exact in both formats, so it can be compared with ==.
    Variant single;
    single.vt = VT_R4;
    single.fltVal = 1.5f;
    ASSERT_EQ(PutByName(echo.get(), u"Value", single), S_OK);
    Variant back;
    ASSERT_EQ(GetByName(echo.get(), u"Value", &back), S_OK);
    EXPECT_EQ(back.vt, VT_R8) << "D-Bus has no single-precision type";
    EXPECT_EQ(back.dblVal, 1.5);

    Variant object;
    object.vt = VT_DISPATCH;
    object.pdispVal = echo.get();
    // The VARIANT needs a reference of its own to give up when it is cleared; the one held by echo
    // stays with the fixture.
    RefCount::AddRef(echo.get());
    EXPECT_EQ(PutByName(echo.get(), u"Value", object), DISP_E_BADVARTYPE) << "objects do not travel by value";
}

} // namespace
} // namespace varnel::test
