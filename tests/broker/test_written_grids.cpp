/*
 * Checks that a large grid is sent as the very memfd its cells were written in, and that later
 * writes reach neither a descriptor already sent nor a copy. Each test fills a grid with values
 * that name their cell and generation, then finds the mapping behind pvData in /proc/self/maps.
 * The same inode in mapping and descriptor proves that nothing was copied; values read back show
 * whose write a holder sees.
 */
#include "broker/pixel_grid.h"
#include "broker/safearray.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace varnel::test {
namespace {

// What /proc/self/maps says of the mapping that holds an address.
struct Mapping {
    std::string permissions;
    ino_t inode = 0;
    std::string path;
};

Mapping MappingAt(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        uintptr_t start = 0, end = 0;
        char dash = 0;
        Mapping mapping;
        std::string offset, device;
        // The range is hex and the inode decimal, so the base changes midway; offset and device
        // are only skipped, as text.
        fields >> std::hex >> start >> dash >> end >> mapping.permissions >> offset >> device >> std::dec
            >> mapping.inode;
        std::getline(fields >> std::ws, mapping.path);
        if (start <= at && at < end)
            return mapping;
    }
    return {};
}

// The kernel lists a memfd as "/memfd:NAME (deleted)", so only the start of the path is compared.
bool IsPoolMemfd(const Mapping& mapping) { return mapping.path.rfind("/memfd:varnel-array", 0) == 0; }

// A failed descriptor gives 0, which no memfd mapping has, so the comparisons below fail instead
// of passing by chance.
ino_t InodeOf(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 ? status.st_ino : 0;
}

// Every cell tells where it is and which generation of writes it comes from.
int32_t Cell(int32_t x, int32_t y, int32_t generation) { return generation * 1000003 + y * 4099 + x; }

// Upper bounds are inclusive. Cell (3, 2) of generation 1 gets 1000003 + 2 * 4099 + 3 = 1008204.
void Fill(PixelGrid& grid, int32_t generation)
{
    for (int32_t y = 0; y <= grid.UpperBound(2); ++y) {
        int32_t* row = grid.UncheckedRow(0, y);
        for (int32_t x = 0; x <= grid.UpperBound(1); ++x)
            row[x] = Cell(x, y, generation);
    }
}

::testing::AssertionResult Holds(const PixelGrid& grid, int32_t generation)
{
    for (int32_t y = 0; y <= grid.UpperBound(2); ++y)
        for (int32_t x = 0; x <= grid.UpperBound(1); ++x)
            if (grid.At(x, y) != Cell(x, y, generation))
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") holds " << grid.At(x, y);
    return ::testing::AssertionSuccess();
}

struct Size {
    int32_t width, height; // upper bounds
    bool inPool;
};

// Below the sealed-memory threshold (8192 cells of 4 bytes), at it and above.
class WrittenGrid : public ::testing::TestWithParam<Size> {};

TEST_P(WrittenGrid, IsSentAsTheMemfdItWasWrittenIn)
{
    const auto [width, height, inPool] = GetParam();
    PixelGrid grid = PixelGrid::Allocate(width, height);
    Fill(grid, 1);
    const Mapping written = MappingAt(grid.array()->pvData);
    ASSERT_EQ(IsPoolMemfd(written), inPool) << written.path;
    if (!inPool)
        return;
    // Shared, so that the writes land in the memfd itself; a private mapping would keep them out
    // of it.
    EXPECT_EQ(written.permissions, "rw-s");

    const int sent = SafeArraySealedMemfd(grid.array());
    ASSERT_GE(sent, 0);
    EXPECT_EQ(InodeOf(sent), written.inode) << "sealed where it was written, not copied";
    const Mapping held = MappingAt(grid.array()->pvData);
    EXPECT_EQ(held.inode, written.inode);
    // The kernel refuses a write seal while a shared writable mapping of the memfd exists.
    EXPECT_EQ(held.permissions, "r--p") << "the writer's mapping went before the seal";
    EXPECT_TRUE(Holds(grid, 1)) << "the holder reads its grid after the seal";
    const int again = SafeArraySealedMemfd(grid.array());
    EXPECT_EQ(InodeOf(again), written.inode) << "sent again unwritten: the same memfd";
    close(again);

    Fill(grid, 2);
    const int resent = SafeArraySealedMemfd(grid.array());
    ASSERT_GE(resent, 0);
    // The first descriptor is still open here, which keeps its inode number from being reused; a
    // different number therefore means a different memfd.
    EXPECT_NE(InodeOf(resent), written.inode) << "written after it was sent: sealed anew";
    SAFEARRAY* first = nullptr;
    // A bound takes a count of cells, then the lowest index: upper bound 618 becomes 619 cells
    // from 0.
    const SAFEARRAYBOUND bounds[2] = {{uint32_t(width) + 1, 0}, {uint32_t(height) + 1, 0}};
    ASSERT_EQ(SafeArrayCreateOverSealedMemfd(VT_I4, 2, bounds, sent, &first), S_OK);
    EXPECT_TRUE(Holds(PixelGrid::Adopt(first), 1)) << "the memfd first sent never changes";
    EXPECT_TRUE(Holds(grid, 2));
    close(sent);
    close(resent);
}

TEST_P(WrittenGrid, ACopyTakesTheSealedMemfdAndEitherWriteStaysItsWritersOwn)
{
    const auto [width, height, inPool] = GetParam();
    PixelGrid grid = PixelGrid::Allocate(width, height);
    Fill(grid, 1);
    const ino_t written = MappingAt(grid.array()->pvData).inode;
    PixelGrid copy = grid;
    if (inPool) {
        EXPECT_EQ(MappingAt(copy.array()->pvData).inode, written);
    }
    Fill(copy, 2);
    EXPECT_TRUE(Holds(grid, 1));
    // The copy was written first, now the original, each with its own generation, so a leak in
    // either direction shows.
    Fill(grid, 3);
    EXPECT_TRUE(Holds(copy, 2));
}

// Upper bound 8190 makes 8191 cells, one short of the threshold; 8191 makes exactly 8192.
INSTANTIATE_TEST_SUITE_P(Sizes, WrittenGrid,
                         ::testing::Values(Size{8190, 0, false}, Size{8191, 0, true}, Size{618, 449, true},
                                           Size{2047, 2047, true}),
                         [](const auto& info) { return SizeName(info.param.width + 1, info.param.height + 1); });

} // namespace
} // namespace varnel::test
