// Get and put through varnel-client against the host's real MyImage, at and around the
// size where grids move into shared memory, at the host's own size and at 8192². Built
// twice: on a unix socket bus (descriptors pass) and, with VARNEL_TEST_INLINE_BUS, on
// loopback TCP, where everything travels inline and 8192² is too large for the bus.
#include "error_kind.h"

#include "broker/peer_process.h"
#include "client/published_grid.h"
#include "support/case_name.h"

#include <varnel/picture.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace varnel::test {
namespace {

#ifdef VARNEL_TEST_INLINE_BUS
constexpr bool kInlineBus = true;
#define VARNEL_KIT_SIZES InlineSizes
#else
constexpr bool kInlineBus = false;
#define VARNEL_KIT_SIZES Sizes
#endif

struct TransferCase {
    const char* name;
    int width;
    int height;
    bool fitsInline; // within the 32 MiB one call carries inline
};

void PrintTo(const TransferCase& c, std::ostream* out) { *out << c.name; }
std::string NameOf(const testing::TestParamInfo<TransferCase>& info) { return CaseName(info.param.name); }

// Cells of the grid other than value.
size_t CountOther(const Grid& grid, int32_t value)
{
    size_t other = 0;
    for (int y = 0; y < grid.Height(); ++y) {
        const auto row = grid.Row(y);
        other += row.size() - static_cast<size_t>(std::count(row.begin(), row.end(), value));
    }
    return other;
}

class KitTransfer : public testing::TestWithParam<TransferCase> {
protected:
    ImageServer server_;
};

TEST_P(KitTransfer, GetsWhatTheHostHoldsAndPutsWhatWasWritten)
{
    const TransferCase c = GetParam();
    ASSERT_TRUE(PublishGrid(server_, uint(c.width), uint(c.height)));
    Picture picture = Picture::Find();
    if (kInlineBus && !c.fitsInline) {
        EXPECT_EQ(ErrorKindOf([&] { picture.Get(); }), ErrorKind::TooLarge);
        EXPECT_EQ(ErrorKindOf([&] { picture.Put(Grid(c.width, c.height, 1)); }), ErrorKind::TooLarge);
        return;
    }
    Grid grid = picture.Get();
    ASSERT_EQ(grid.Width(), c.width);
    ASSERT_EQ(grid.Height(), c.height);
    EXPECT_EQ(CountOther(grid, kStoredColour), 0u);

    grid.At(c.width - 1, c.height - 1) = 0x123456;
    grid.Row(0)[0] = 0x00FF00;
    // The grid is the program's own: the host holds what it held until the put.
    EXPECT_EQ(picture.Get().At(c.width - 1, c.height - 1), kStoredColour);
    picture.Put(grid);
    ASSERT_TRUE(server_.WaitForLog(QStringLiteral("1 event")));

    const Grid back = Picture::Find().Get();
    EXPECT_EQ(back.At(c.width - 1, c.height - 1), 0x123456);
    EXPECT_EQ(back.At(0, 0), 0x00FF00);
    EXPECT_EQ(CountOther(back, kStoredColour), 2u);
}

TEST_P(KitTransfer, PutsBackAGridNobodyWrote)
{
    const TransferCase c = GetParam();
    if (kInlineBus && !c.fitsInline)
        GTEST_SKIP() << "too large for an inline bus, as the case above shows";
    ASSERT_TRUE(PublishGrid(server_, uint(c.width), uint(c.height)));
    Picture picture = Picture::Find();
    const Grid grid = picture.Get();
    picture.Put(grid);
    ASSERT_TRUE(server_.WaitForLog(QStringLiteral("1 event")));
    EXPECT_EQ(CountOther(picture.Get(), kStoredColour), 0u);
}

// 32 KiB of cells is where a grid moves into shared memory.
const TransferCase kCases[] = {
    {"TwoPixels", 3, 2, true},             // as README's example writes
    {"BelowSharedMemory", 91, 90, true},   // 32760 bytes
    {"AtSharedMemory", 128, 64, true},     // 32768 bytes
    {"AboveSharedMemory", 129, 64, true},  // 33024 bytes
    {"HostPicture", 619, 450, true},
    {"Largest", 8192, 8192, false},        // 256 MiB
};
INSTANTIATE_TEST_SUITE_P(VARNEL_KIT_SIZES, KitTransfer, testing::ValuesIn(kCases), NameOf);

} // namespace
} // namespace varnel::test
