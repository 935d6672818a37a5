// Puts that send what changed, on a bus on loopback TCP where no descriptors pass: the
// library's Put and PutIfUnchanged, and varnel-image put through a relay that counts the
// bytes, against a host of the test's own that takes change-puts (change_host_main.cpp),
// or one that answers as a host without them, and against the host's real MyImage.
#include "change_host.h"
#include "error_kind.h"

#include "client/client_process.h"
#include "client/published_grid.h"
#include "support/case_name.h"
#include "support/link_relay.h"

#include <varnel/picture.h>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace varnel::test {
namespace {

constexpr uint64_t kGridBytes = uint64_t(kWidth) * kHeight * sizeof(int32_t);

// The session bus's address is the relay's while it lives, for the programs started then.
class BusThroughRelay {
public:
    BusThroughRelay() : bus_(std::getenv("DBUS_SESSION_BUS_ADDRESS")), relay_(bus_, LinkRelay::Listen::LoopbackTcp)
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", relay_.address().c_str(), 1);
    }
    ~BusThroughRelay() { setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1); }
    const LinkRelay& relay() const { return relay_; }

private:
    std::string bus_;
    LinkRelay relay_;
};

// A 4 x 4 picture whose pixels all differ, written to a file of folder.
QString SmallPicture(const QTemporaryDir& folder)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixel(x, y, qRgb(40 * x, 40 * y, 200));
    const QString file = folder.filePath(QStringLiteral("small.png"));
    return picture.save(file) ? file : QString();
}

// varnel-image put of the small picture through a relay: the bytes the relay carried to
// the bus, and the grid the host holds afterwards.
struct RelayedPut {
    uint64_t bytesToBus = 0;
    Grid stored;
};

RelayedPut PutThroughRelay(const QString& file)
{
    RelayedPut put;
    {
        BusThroughRelay link;
        const ClientRun run = RunClient({QStringLiteral("put"), file});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        put.bytesToBus = link.relay().bytesToBus();
    }
    put.stored = Picture::Find().Get();
    return put;
}

// The small picture's pixel (3, 3) as a colour value.
constexpr int32_t kSmallPictureCorner = 200 << 16 | 120 << 8 | 120;

TEST(VarnelImageChangePut, CarriesATenthOfTheGridAndStoresWhatAWholePutStores)
{
    QTemporaryDir folder;
    const QString file = SmallPicture(folder);
    ASSERT_FALSE(file.isEmpty());
    RelayedPut changes, whole;
    {
        ChangeHost host;
        ASSERT_TRUE(host.started());
        changes = PutThroughRelay(file);
        EXPECT_EQ(host.NextPut(), "changes stored");
    }
    {
        ChangeHost olderHost(false);
        ASSERT_TRUE(olderHost.started());
        whole = PutThroughRelay(file);
        EXPECT_EQ(olderHost.NextPut(), "changes unknown");
        EXPECT_EQ(olderHost.NextPut(), "whole put");
    }
    // The whole run: connecting, the lookup, the get and the put.
    EXPECT_LT(changes.bytesToBus, kGridBytes / 10);
    EXPECT_GT(whole.bytesToBus, kGridBytes);
    EXPECT_EQ(changes.stored.At(3, 3), kSmallPictureCorner);
    EXPECT_TRUE(SameCells(changes.stored, whole.stored));
}

// The same against the host's real MyImage in the image server.
class ChangePutToTheHost : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PublishGrid(server_, kWidth, kHeight));
        file_ = SmallPicture(folder_);
        ASSERT_FALSE(file_.isEmpty());
    }

    // The host's grid as varnel-image put of the small picture leaves it.
    static Grid AfterSmallPut()
    {
        Grid grid(kWidth, kHeight, kStoredColour);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                grid.At(x, y) = 200 << 16 | 40 * y << 8 | 40 * x;
        return grid;
    }

    ImageServer server_;
    QTemporaryDir folder_;
    QString file_;
};

TEST_F(ChangePutToTheHost, VarnelImagePutCarriesATenthOfTheGrid)
{
    const RelayedPut put = PutThroughRelay(file_);
    EXPECT_LT(put.bytesToBus, kGridBytes / 10);
    EXPECT_TRUE(SameCells(put.stored, AfterSmallPut()));
}

TEST_F(ChangePutToTheHost, PutIfUnchangedKeepsAnotherProgramsPutAndPutStoresOverIt)
{
    Picture mine = Picture::Find();
    Grid grid = mine.Get();
    const ClientRun run = RunClient({QStringLiteral("put"), file_});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    grid.At(5, 5) = 0x555555;
    EXPECT_EQ(ErrorKindOf([&] { mine.PutIfUnchanged(grid); }), ErrorKind::Changed);
    EXPECT_TRUE(SameCells(Picture::Find().Get(), AfterSmallPut()));
    mine.Put(grid); // against a stale base: the whole grid goes
    EXPECT_TRUE(SameCells(Picture::Find().Get(), grid));
    grid.At(6, 6) = 0x666666;
    mine.PutIfUnchanged(grid);
    EXPECT_TRUE(SameCells(Picture::Find().Get(), grid));
}

using KitChangePut = WithChangeHost;

TEST_F(KitChangePut, PutAfterAnotherWriteSendsTheWholeGrid)
{
    Picture mine = Picture::Find();
    Grid grid = mine.Get();
    Picture other = Picture::Find();
    Grid others = other.Get();
    others.At(1, 1) = 0x111111;
    other.Put(others);
    ASSERT_EQ(host_.NextPut(), "changes stored");

    grid.At(2, 2) = 0x222222;
    mine.Put(grid);
    EXPECT_EQ(host_.NextPut(), "changes refused");
    EXPECT_EQ(host_.NextPut(), "whole put");
    EXPECT_TRUE(SameCells(Picture::Find().Get(), grid));
}

TEST_F(KitChangePut, PutIfUnchangedAfterAnotherProgramsPutThrowsChangedAndKeepsTheirs)
{
    QTemporaryDir folder;
    const QString file = SmallPicture(folder);
    ASSERT_FALSE(file.isEmpty());
    Picture mine = Picture::Find();
    Grid grid = mine.Get();
    const ClientRun run = RunClient({QStringLiteral("put"), file});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_EQ(host_.NextPut(), "changes stored");
    const Grid theirs = Picture::Find().Get();

    grid.At(2, 2) = 0x222222;
    EXPECT_EQ(ErrorKindOf([&] { mine.PutIfUnchanged(grid); }), ErrorKind::Changed);
    EXPECT_EQ(host_.NextPut(), "changes refused");
    EXPECT_TRUE(SameCells(Picture::Find().Get(), theirs));
}

TEST_F(KitChangePut, PutIfUnchangedWithNoWriteBetweenStoresAndThenChangesWhatItStored)
{
    Picture picture = Picture::Find();
    Grid grid = picture.Get();
    grid.At(5, 5) = 0x555555;
    picture.PutIfUnchanged(grid);
    EXPECT_EQ(host_.NextPut(), "changes stored");
    EXPECT_TRUE(SameCells(Picture::Find().Get(), grid));

    grid.At(6, 6) = 0x666666; // against what it stored, which it has not got
    picture.PutIfUnchanged(grid);
    EXPECT_EQ(host_.NextPut(), "changes stored");
    EXPECT_TRUE(SameCells(Picture::Find().Get(), grid));
}

TEST_F(KitChangePut, PutIfUnchangedBeforeAnyGetIsAMisuse)
{
    Picture picture = Picture::Find();
    EXPECT_THROW(picture.PutIfUnchanged(Grid(kWidth, kHeight, 1)), std::invalid_argument);
    picture.Get();
    EXPECT_NO_THROW(picture.PutIfUnchanged(Grid(kWidth, kHeight, 1)));
    EXPECT_EQ(host_.NextPut(), "changes stored");
}

// A host without change-puts: Put goes whole and does not try them again; PutIfUnchanged
// cannot be honoured and is refused.
TEST(KitChangePutOlderHost, PutsWholeAndRefusesPutIfUnchanged)
{
    ChangeHost host(false);
    ASSERT_TRUE(host.started());
    Picture picture = Picture::Find();
    Grid grid = picture.Get();
    for (const int32_t colour : {0x010101, 0x020202}) {
        grid.At(0, 0) = colour;
        picture.Put(grid);
    }
    EXPECT_EQ(host.NextPut(), "changes unknown");
    EXPECT_EQ(host.NextPut(), "whole put");
    EXPECT_EQ(host.NextPut(), "whole put");
    EXPECT_TRUE(SameCells(Picture::Find().Get(), grid));
    EXPECT_EQ(ErrorKindOf([&] { picture.PutIfUnchanged(grid); }), ErrorKind::Refused);
}

// Grids of another size than the host's go as changes too, against the cells both share.
struct ResizeCase {
    const char* name;
    int width;
    int height;
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }
std::string NameOf(const testing::TestParamInfo<ResizeCase>& info) { return CaseName(info.param.name); }

class KitChangePutOfSize : public WithChangeHost, public testing::WithParamInterface<ResizeCase> {};

TEST_P(KitChangePutOfSize, StoresTheGridAsPut)
{
    const ResizeCase c = GetParam();
    Picture picture = Picture::Find();
    const Grid got = picture.Get();
    Grid grid(c.width, c.height, 0x0000FF);
    for (int y = 0; y < std::min(c.height, kHeight); ++y)
        std::copy_n(got.Row(y).begin(), std::min(c.width, kWidth), grid.Row(y).begin());
    grid.At(c.width - 1, c.height - 1) = 0x00FF00;
    picture.Put(grid);
    EXPECT_EQ(host_.NextPut(), "changes stored");
    EXPECT_TRUE(SameCells(Picture::Find().Get(), grid));
}

const ResizeCase kSizes[] = {
    {"SameSize", kWidth, kHeight},
    {"PluginsSmallerArea", 594, 378},
    {"WiderAndLower", kWidth + 20, 300},
};
INSTANTIATE_TEST_SUITE_P(Sizes, KitChangePutOfSize, testing::ValuesIn(kSizes), NameOf);

} // namespace
} // namespace varnel::test
