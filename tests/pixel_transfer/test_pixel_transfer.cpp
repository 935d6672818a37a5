/*
 * Checks copying colours both ways between a picture area and a two-dimensional grid:
 * CapturePicture reads the area into a grid and PaintPicture writes a grid onto the area. The
 * tests draw in a PictureWindow, make a call and compare cells or pixels with values worked out
 * from their position. Many sizes lie around 32767, the largest signed 16-bit value, because
 * counters and bounds past the limit raise Overflow. The tests also fix what a failed call leaves
 * behind: work done before an overflow stays, and a refused grid changes no pixel.
 */
#include "pixel_transfer/pixel_transfer.h"

#include "broker/safearray.h"
#include "runtime/runtime_error.h"
#include "support/case_name.h"
#include "ui/form.h"
#include "ui/picture_box.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnel {
namespace {

// A window with nothing but a picture area of the given size.
struct PictureWindow : ui::Form {
    // The window is two pixels larger each way, so the picture at (1, 1) has a margin of one pixel
    // on every side.
    PictureWindow(int width, int height)
        : ui::Form("pictures", width + 2, height + 2, ui::StartUpPosition::WindowsDefault),
          picture(*this, 1, 1, width, height)
    {
    }
    ui::PictureBox picture;
};

// A grid of the given bounds per dimension (lower, count), value 1000 + element index.
PixelGrid Grid(const std::vector<SAFEARRAYBOUND>& bounds)
{
    // A SAFEARRAYBOUND holds the count first and then the lower bound, so {5, 0} is five elements
    // from index 0 and {4, -1} covers -1 to 2. The first bound varies fastest in memory, which
    // makes it the columns.
    SAFEARRAY* array = SafeArrayCreate(VT_I4, static_cast<uint32_t>(bounds.size()), bounds.data());
    auto* data = static_cast<int32_t*>(array->pvData);
    // Elements are numbered in memory order: in a grid of 5 columns with lower bounds of 0, cell
    // (2, 1) is element 1 * 5 + 2 and holds 1007. An empty dimension leaves nothing to fill.
    for (uint64_t i = 0; i < SafeArrayElementCount(array); ++i)
        data[i] = static_cast<int32_t>(1000 + i);
    return PixelGrid::Adopt(array);
}

// A row-by-row copy of what the area shows, taken before and after a call to prove that it changed
// nothing.
std::vector<int32_t> Pixels(ui::PictureBox& picture)
{
    std::vector<int32_t> pixels;
    for (int y = 0; y < picture.ScaleHeight(); ++y)
        for (int x = 0; x < picture.ScaleWidth(); ++x)
            pixels.push_back(picture.Point(static_cast<float>(x), static_cast<float>(y)));
    return pixels;
}

TEST(CaptureTest, HoldsOneColumnAndRowMoreThanTheArea)
{
    // Width and height differ, as do the marked pixel's x and y, so a capture that swapped columns
    // and rows would fail.
    PictureWindow window(4, 3);
    const int32_t background = window.picture.Point(0, 0);
    window.picture.PSet(1, 2, 0x123456);
    PixelGrid grid;
    CapturePicture(window.picture, grid);

    ASSERT_EQ(grid.Dimensions(), 2u);
    EXPECT_EQ(grid.UpperBound(1), 4);
    EXPECT_EQ(grid.UpperBound(2), 3);
    const auto* data = static_cast<const int32_t*>(grid.array()->pvData);
    int outside = 0;
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 4; ++x) {
            const int32_t value = grid.At(x, y);
            // Read both by index and straight from storage, which fixes the layout too: each row
            // is 5 adjacent elements, so (1, 2) is element 11.
            EXPECT_EQ(data[y * 5 + x], value) << "element of (" << x << ", " << y << ")";
            if (x == 4 || y == 3) {
                EXPECT_EQ(value, -1) << x << "," << y;
                ++outside;
            } else {
                EXPECT_EQ(value, x == 1 && y == 2 ? 0x123456 : background) << x << "," << y;
            }
        }
    // Column 4 has 4 such cells and row 3 has 4 more, with the corner counted once.
    EXPECT_EQ(outside, 8);
}

// The number the call failed with; 0 when it did not fail.
template <typename Call>
int32_t ErrorOf(Call call)
{
    // Only a RuntimeError becomes a number; another exception passes through and fails the test.
    try {
        call();
    } catch (const RuntimeError& error) {
        return error.number();
    }
    return 0;
}

// An area and how far a capture or a paint over it gets: the cells or pixels (x, y) with
// x < reachedColumns and y < reachedRows, then the error (0 for none).
struct AreaCase {
    int width;
    int height;
    // A complete capture reaches one cell more than the area each way, such as 8 x 6 for a 7 x 5
    // area, while a paint ends at the area's edge.
    int reachedColumns;
    int reachedRows;
    int32_t error;
};

void PrintTo(const AreaCase& area, std::ostream* out) { *out << area.width << " x " << area.height; }

// GoogleTest needs distinct names and this one holds only the size, so two cases of one suite must
// not share a size.
std::string AreaName(const testing::TestParamInfo<AreaCase>& info)
{
    return test::SizeName(info.param.width, info.param.height);
}

class CaptureAreaTest : public testing::TestWithParam<AreaCase> {};

TEST_P(CaptureAreaTest, ReadsEveryCellUntilACounterOverflows)
{
    const AreaCase& area = GetParam();
    PictureWindow window(area.width, area.height);
    const int32_t background = window.picture.Point(0, 0);
    // Marks the bottom-left and top-right corners. In the 1 x 1 area both are the same pixel and
    // the second call wins, so the expected value below has to test for the top-right first.
    window.picture.PSet(0, static_cast<float>(area.height - 1), 0x0A0B0C);
    window.picture.PSet(static_cast<float>(area.width - 1), 0, 0x0D0E0F);
    PixelGrid grid;
    EXPECT_EQ(ErrorOf([&] { CapturePicture(window.picture, grid); }), area.error);

    // The grid has its full size even when the capture fails before its first read, so the whole
    // storage can be indexed below.
    ASSERT_EQ(grid.UpperBound(1), area.width);
    ASSERT_EQ(grid.UpperBound(2), area.height);
    const auto* data = static_cast<const int32_t*>(grid.array()->pvData);
    for (int y = 0; y <= area.height; ++y)
        for (int x = 0; x <= area.width; ++x) {
            int32_t shown = -1;
            if (x < area.width && y < area.height)
                shown = x == area.width - 1 && y == 0 ? 0x0D0E0F : x == 0 && y == area.height - 1 ? 0x0A0B0C : background;
            // A cell that was not reached holds 0, unlike the -1 read outside the area. Cells are
            // read column by column: in the 2 x 32767 case the row counter overflows at the end of
            // column 0, so columns 1 and 2 are still 0, the marked pixel at (1, 0) included.
            const int32_t expected = x < area.reachedColumns && y < area.reachedRows ? shown : 0;
            // Stops at the first wrong cell, as the largest of these grids has 98,304 of them.
            ASSERT_EQ(data[static_cast<std::size_t>(y) * (area.width + 1) + x], expected) << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Areas, CaptureAreaTest,
                         testing::Values(AreaCase{1, 1, 2, 2, 0}, AreaCase{7, 5, 8, 6, 0}, AreaCase{5, 7, 6, 8, 0},
                                         // The column counter overflows after the last column.
                                         AreaCase{32767, 2, 32768, 3, errors::Overflow},
                                         // The row counter overflows at the end of the first column.
                                         AreaCase{2, 32767, 1, 32768, errors::Overflow},
                                         // A bound past 32767 fails before the first read.
                                         AreaCase{32768, 1, 0, 0, errors::Overflow},
                                         AreaCase{1, 32768, 0, 0, errors::Overflow}),
                         AreaName);

class PaintOverflowTest : public testing::TestWithParam<AreaCase> {};

// A grid far larger than the area paints up to the area's edge, and an area of 32767
// pixels or more takes the counters to their limit.
TEST_P(PaintOverflowTest, PaintsUntilACounterOverflows)
{
    const AreaCase& area = GetParam();
    PictureWindow window(area.width, area.height);
    const int32_t background = window.picture.Point(0, 0);
    // A long side gets 40001 cells, more than the widest or highest area here, so the area's edge
    // and not the grid's ends the loop. A short side gets only what the area needs, which keeps
    // the grid small.
    const uint32_t columns = area.width > 2 ? 40001 : 2;
    PaintPicture(window.picture, Grid({{1, 0}, {1, 0}})); // one pixel that a failed paint keeps
    const int32_t firstCell = window.picture.Point(0, 0);

    EXPECT_EQ(ErrorOf([&] { PaintPicture(window.picture, Grid({{columns, 0}, {area.height > 2 ? 40001u : 1u, 0}})); }),
              area.error);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            // Where the second paint did not get to, pixel (0, 0) keeps the first paint's 1000 and
            // the others the background, so a failure neither clears nor restores the area.
            const int32_t before = x == 0 && y == 0 ? firstCell : background;
            const int32_t expected = x < area.reachedColumns && y < area.reachedRows
                                         ? (1000 + y * static_cast<int32_t>(columns) + x) & 0xFFFFFF
                                         : before;
            ASSERT_EQ(window.picture.Point(static_cast<float>(x), static_cast<float>(y)), expected) << x << ", " << y;
        }
}

// The last pixel of a side of 32768 has index 32767, so it is still painted and the counter fails
// on the next step. With 32769 the last index is already too large and nothing is painted. Rows
// are the inner loop, so the area 2 wide gets only column 0.
INSTANTIATE_TEST_SUITE_P(Areas, PaintOverflowTest,
                         testing::Values(AreaCase{32768, 1, 32768, 1, errors::Overflow},
                                         AreaCase{2, 32768, 1, 32768, errors::Overflow},
                                         AreaCase{32769, 1, 0, 0, errors::Overflow},
                                         AreaCase{2, 32769, 0, 0, errors::Overflow}),
                         AreaName);

TEST(PaintTest, SetsThePixelsInsideAndPassesOverTheRest)
{
    struct Case {
        int width;
        int height;
    };
    // The 3 x 3 area lies inside the 5 x 4 grid and the 10 x 10 area reaches past it, so each of
    // the two edges gets to end a paint.
    for (const Case area : {Case{3, 3}, Case{10, 10}}) {
        PictureWindow window(area.width, area.height);
        const int32_t background = window.picture.Point(0, 0);
        PaintPicture(window.picture, Grid({{5, 0}, {4, 0}}));
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x) {
                const int32_t expected = x <= 4 && y <= 3 ? 1000 + y * 5 + x : background;
                EXPECT_EQ(window.picture.Point(x, y), expected & 0xFFFFFF)
                    << area.width << "x" << area.height << " at " << x << "," << y;
            }
    }
}

TEST(PaintTest, BoundsFarBeyondTheAreaPaintUpToItsEdge)
{
    const PixelGrid written = Grid({{40000, 0}, {3, 0}});
    const PixelGrid shared = written; // large enough for its copies to share sealed memory
    for (const PixelGrid* grid : {&written, &shared}) {
        PictureWindow window(6, 4);
        PaintPicture(window.picture, *grid);
        EXPECT_EQ(window.picture.Point(0, 0), 1000);
        // The step from row to row is the grid's 40000 columns, not the area's 6: 1000 + 80000 + 5
        // = 81005.
        EXPECT_EQ(window.picture.Point(5, 2), 1000 + 2 * 40000 + 5);
        EXPECT_EQ(window.picture.Point(5, 3), window.picture.Point(0, 3)) << "row 3 lies outside the grid";
    }
}

TEST(PaintTest, AnEmptyFirstDimensionPaintsNothing)
{
    PictureWindow window(3, 3);
    const auto before = Pixels(window.picture);
    PaintPicture(window.picture, Grid({{0, 0}, {3, 0}}));
    EXPECT_EQ(Pixels(window.picture), before);
    // Emptiness outweighs the number of dimensions: a single dimension with five elements is
    // refused in the next test, but an empty one is accepted.
    PaintPicture(window.picture, Grid({{0, 0}}));
    EXPECT_EQ(Pixels(window.picture), before) << "a single empty dimension";
}

TEST(PaintTest, RefusesGridsThatCannotBePaintedBeforeAnyPixelChanges)
{
    // Painting starts at cell (0, 0), so a grid needs two dimensions whose lower bounds are not
    // above 0.
    const std::vector<std::pair<const char*, std::vector<SAFEARRAYBOUND>>> malformed = {
        {"one dimension", {{5, 0}}},
        {"three dimensions", {{2, 0}, {2, 0}, {2, 0}}},
        {"columns from 1", {{3, 1}, {3, 0}}},
        {"rows from 2", {{3, 0}, {3, 2}}},
    };
    PictureWindow window(3, 3);
    const auto before = Pixels(window.picture);
    for (const auto& [name, bounds] : malformed) {
        EXPECT_THROW(PaintPicture(window.picture, Grid(bounds)), RuntimeError) << name;
        EXPECT_EQ(Pixels(window.picture), before) << name;
    }
    EXPECT_THROW(PaintPicture(window.picture, PixelGrid()), RuntimeError) << "no storage";
    EXPECT_EQ(Pixels(window.picture), before);
}

TEST(PaintTest, NegativeLowerBoundsPaintFromZero)
{
    PictureWindow window(3, 3);
    PaintPicture(window.picture, Grid({{4, -1}, {4, -1}}));
    // Cell (0, 0) is element 1 * 4 + 1 of a grid whose indexes start at -1.
    EXPECT_EQ(window.picture.Point(0, 0), 1000 + 5);
    // Indexes run from -1 to 2, so cell (2, 2) is the last element, number 15, and meets the
    // area's last pixel.
    EXPECT_EQ(window.picture.Point(2, 2), 1000 + 3 * 4 + 3);
}

} // namespace
} // namespace varnel
