// Change-puts as a peer sends them by hand: applied against the grid the host holds when
// they arrive, refused with Changed when that grid is not the one they name, and refused
// without a trace when their frame does not rebuild the bounds' block.

#include "peer_process.h"
#include "raw_wire_values.h"
#include "remote_calls.h"

#include "broker/grid_changes/grid_changes.h"

#include "support/case_name.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <vector>

namespace varnel::test {
namespace {

using grid_changes::GridBound;
using grid_changes::GridView;

// The refusal expected when the named base or its element type does not match the host's grid; a
// frame that cannot be rebuilt is refused under another name, InvalidArgs.
const QString kChanged = QStringLiteral("org.varnel.Broker.Error.Changed");

// A raw array as the codec sees it; holds the bounds it lists.
struct RawGrid {
    RawArray array;
    std::vector<GridBound> bounds;

    // The array is taken by value and kept here because View() points into its bytes; a view is
    // good only while its RawGrid lives.
    explicit RawGrid(RawArray raw) : array(std::move(raw))
    {
        for (const RawBound& bound : array.bounds)
            bounds.push_back({bound.lowerBound, bound.count});
    }
    GridView View() const
    {
        // The cell size is fixed at 4 bytes, which fits VT_I4 and VT_R4, the two element types
        // used here.
        return {array.elementType, 4, bounds,
                {reinterpret_cast<const std::byte*>(array.data.constData()), size_t(array.data.size())}};
    }
};

// Fills the cells by flat index, so two patterns with one seed agree at every index both have,
// whatever their shapes, while seeds 1 and 2 differ in every cell. The multiplier is odd and the
// product wraps at 32 bits, so no two cells of one grid are equal.
RawArray Pattern(uint32_t width, uint32_t height, uint32_t seed)
{
    RawArray array{VT_I4, {{0, width}, {0, height}}, {}};
    array.data.resize(qsizetype(width) * height * 4);
    auto* cells = reinterpret_cast<int32_t*>(array.data.data());
    for (uint32_t i = 0; i < width * height; ++i)
        cells[i] = int32_t(i * 2654435761u + seed);
    return array;
}

// Each test starts with a 620 x 451 grid of seed 1 in the host and one "1 event" line already
// logged. The counts in the tests include that line: 2 means one more write was stored, 1 means
// none was.
class RemoteChangePuts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.started());
        ASSERT_EQ(server_.Publish(9), 1u);
        const QDBusMessage found =
            CallPeer(server_.busName(), kTablePath, kTable, "Lookup", {QString::fromLatin1(ImageServer::kClsid)});
        ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage) << found.errorMessage().toStdString();
        path_ = found.arguments().at(0).value<QDBusObjectPath>().path();
        ASSERT_EQ(Set(Pattern(620, 451, 1)).type(), QDBusMessage::ReplyMessage);
        // Waiting here puts SetUp's own event in the log before a test starts counting.
        ASSERT_TRUE(server_.WaitForLog("1 event"));
    }

    QDBusMessage Call(const QString& member, const QString& interfaceName, const QVariantList& arguments)
    {
        return CallPeer(server_.busName(), path_, interfaceName, member, arguments);
    }
    QDBusMessage Set(const RawArray& array)
    {
        return Call("Set", kProperties, {kImageInterface, "ImageData", QVariant::fromValue(QDBusVariant(RawValue(array)))});
    }
    // Reads the grid back from the host; a failed Get yields a default RawArray, so callers check
    // the bounds' size before indexing them.
    RawArray Stored()
    {
        const QDBusMessage got = Call("Get", kProperties, {kImageInterface, "ImageData"});
        RawArray array;
        if (got.type() == QDBusMessage::ReplyMessage)
            got.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>() >> array;
        return array;
    }
    QDBusMessage PutChanges(uint64_t base, const RawArray& changes)
    {
        // QtDBus sends a qulonglong as type t, which is what the method's base argument takes.
        return Call("PutChanges", kDispatch, {kImageDataId, QVariant::fromValue(qulonglong(base)), RawValue(changes)});
    }
    // The change-put from base to next, as a client sends it.
    static RawArray ChangesOf(const RawArray& next, const RawGrid& base)
    {
        // The temporary RawGrid lives until the end of this full expression, long enough for the
        // encoder to read through its view.
        const std::vector<std::byte> frame = grid_changes::EncodeChanges(RawGrid(next).View(), base.View());
        // The element type and bounds travel beside the frame, which takes the place of the cells,
        // so a test can make the two disagree.
        return {next.elementType, next.bounds, QByteArray(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()))};
    }

    ImageServer server_;
    QString path_;
};

struct Reshape {
    std::string name;
    uint32_t width, height;
};

class ChangePutShapes : public RemoteChangePuts, public ::testing::WithParamInterface<Reshape> {};

TEST_P(ChangePutShapes, StoresTheGridAWholePutWouldAndRaisesItsEvent)
{
    const RawGrid base(Stored());
    RawArray next = Pattern(GetParam().width, GetParam().height, 1);
    // With the same seed, this is the only changed cell when the size is kept. Shrunk has 225505
    // cells against the base's 279620, and Grown has 322000, so those cases also drop or add cells
    // at the end.
    reinterpret_cast<int32_t*>(next.data.data())[1234] = 77;

    // The version is computed here from the grid read back, so it must equal the one the host
    // computes for the grid it holds.
    const QDBusMessage reply = PutChanges(grid_changes::GridVersion(base.View()), ChangesOf(next, base));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString() << ": "
                                                        << reply.errorMessage().toStdString();
    const RawArray stored = Stored();
    EXPECT_EQ(stored.data, next.data);
    ASSERT_EQ(stored.bounds.size(), 2);
    EXPECT_EQ(stored.bounds[0].count, GetParam().width);
    EXPECT_EQ(stored.bounds[1].count, GetParam().height);
    EXPECT_EQ(server_.CountInLog("1 event"), 2) << server_.LogLines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Grids, ChangePutShapes,
                         ::testing::Values(Reshape{"SameSize", 620, 451}, Reshape{"Shrunk", 595, 379},
                                           Reshape{"Grown", 700, 460}),
                         RowName{});

TEST_F(RemoteChangePuts, AStaleBaseIsRefusedAsChangedAndStoresNothing)
{
    const RawGrid base(Stored());
    const uint64_t version = grid_changes::GridVersion(base.View());
    ASSERT_EQ(Set(Pattern(620, 451, 2)).type(), QDBusMessage::ReplyMessage); // another writer, meanwhile
    const RawArray between = Stored();

    // The frame is sound against the grid of seed 1; only the version is out of date, so the
    // refusal can come from nothing else.
    const QDBusMessage reply = PutChanges(version, ChangesOf(Pattern(620, 451, 3), base));
    EXPECT_EQ(reply.errorName(), kChanged);
    EXPECT_EQ(reply.errorMessage(), "0x8000000C: The picture has changed since it was read");
    EXPECT_EQ(Stored().data, between.data);
    EXPECT_EQ(server_.CountInLog("1 event"), 2);
}

TEST_F(RemoteChangePuts, ChangesOfAnotherElementTypeAreRefusedAsChanged)
{
    const RawGrid base(Stored());
    RawArray next = Pattern(620, 451, 1);
    // Only the type label changes: the cells keep their size and the version names the current
    // grid, so this shows that the element type alone is enough for a refusal.
    next.elementType = VT_R4;
    const QDBusMessage reply = PutChanges(grid_changes::GridVersion(base.View()), ChangesOf(next, base));
    EXPECT_EQ(reply.errorName(), kChanged);
}

TEST_F(RemoteChangePuts, AFrameThatDoesNotRebuildTheBoundsBlockIsRefused)
{
    const RawGrid base(Stored());
    const uint64_t version = grid_changes::GridVersion(base.View());
    RawArray larger = ChangesOf(Pattern(621, 451, 1), base);
    // The frame was made for 621 x 451 cells, 1120284 bytes, while these bounds now ask for
    // 1118480.
    larger.bounds[0].count = 620; // the frame holds one column more than the bounds say
    RawArray cut = ChangesOf(Pattern(620, 451, 5), base);
    cut.data.chop(4);
    // One version serves both puts because a refused put leaves the grid as it was; as it is the
    // current one, the refusals are about the frames.
    for (const RawArray& changes : {larger, cut}) {
        const QDBusMessage reply = PutChanges(version, changes);
        EXPECT_EQ(reply.errorName(), "org.varnel.Broker.Error.InvalidArgs") << reply.errorMessage().toStdString();
    }
    EXPECT_EQ(Stored().data, base.array.data);
    EXPECT_EQ(server_.CountInLog("1 event"), 1);
}

TEST_F(RemoteChangePuts, IntrospectionListsTheMethod)
{
    const QDBusMessage reply = Call("Introspect", "org.freedesktop.DBus.Introspectable", {});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // The text is compared with its indentation. The changes argument has the layout of a whole
    // array: element type, pairs of lower bound and count, then bytes.
    EXPECT_TRUE(reply.arguments().at(0).toString().contains(
        "<method name=\"PutChanges\">\n"
        "      <arg name=\"dispid\" type=\"i\" direction=\"in\"/>\n"
        "      <arg name=\"base\" type=\"t\" direction=\"in\"/>\n"
        "      <arg name=\"changes\" type=\"(qa(iu)ay)\" direction=\"in\"/>\n"
        "    </method>"));
}

} // namespace
} // namespace varnel::test
