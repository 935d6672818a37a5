// The host's grid and a picture file's pixels, both ways: the filler column and row stay
// out of the picture and untouched by a placed one. (Grids of other shapes than the host's
// are the library's to refuse, as tests/kit shows.)
#include "client/failure.h"
#include "client/grid_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnel::client {
namespace {

// Checks PictureOfGrid and PlaceOnGrid on grids built in memory, without a host or a bus. HostGrid
// gives every picture cell a value that tells its position, so a shifted or transposed cell shows,
// and -1 in the fillers cannot be mistaken for one of them. One parameterized suite places
// pictures of several sizes on the same grid; the other passes grids of unusable shape to both
// functions, which must refuse them with the same exit code.
constexpr int32_t kFiller = -1;

// A grid as the host captures it: cells (x, y) hold x + 100 * y, the last column and row -1.
Grid HostGrid(int32_t width, int32_t height)
{
    Grid grid(width + 1, height + 1);
    for (int32_t y = 0; y <= height; ++y)
        for (int32_t x = 0; x <= width; ++x)
            grid.At(x, y) = x == width || y == height ? kFiller : x + 100 * y;
    return grid;
}

cli::Bitmap Filled(int32_t width, int32_t height, int32_t colour)
{
    // Widened before multiplying, so the product is not computed in 32 bits.
    return {width, height, std::vector<int32_t>(static_cast<size_t>(width) * height, colour)};
}

TEST(GridPicture, PictureLeavesOutTheFillerColumnAndRow)
{
    const cli::Bitmap picture = PictureOfGrid(HostGrid(3, 2));
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 2);
    // Row by row from the top; reading by columns would give 0, 100, 1, 101, 2, 102.
    EXPECT_EQ(picture.colours, (std::vector<int32_t>{0, 1, 2, 100, 101, 102}));
}

// The placed size is the smaller of the picture's and the 4 x 3 grid's in each direction: a 9 x 2
// picture covers 4 x 2 cells.
struct PlaceCase {
    const char* name;
    int32_t pictureWidth;
    int32_t pictureHeight;
    int32_t placedWidth; // the region of the grid that takes the picture's colour
    int32_t placedHeight;
};

// gtest finds this by argument type and prints the case's name instead of the struct's bytes.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class PlaceOnGridTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceOnGridTest, OverwritesTheTopLeftAsFarAsBothReach)
{
    const PlaceCase& c = GetParam();
    constexpr int32_t kColour = 0x123456;
    Grid grid = HostGrid(4, 3);
    PlaceOnGrid(grid, Filled(c.pictureWidth, c.pictureHeight, kColour));
    for (int32_t y = 0; y <= 3; ++y)
        for (int32_t x = 0; x <= 4; ++x) {
            const bool placed = x < c.placedWidth && y < c.placedHeight;
            const int32_t was = x == 4 || y == 3 ? kFiller : x + 100 * y;
            EXPECT_EQ(grid.At(x, y), placed ? kColour : was) << "cell " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlaceOnGridTest,
                         testing::Values(PlaceCase{"smaller", 2, 1, 2, 1}, PlaceCase{"same", 4, 3, 4, 3},
                                         PlaceCase{"wider", 9, 2, 4, 2}, PlaceCase{"taller", 1, 8, 1, 3},
                                         PlaceCase{"larger", 50, 50, 4, 3}, PlaceCase{"empty", 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoPictureCase {
    const char* name;
    Grid (*grid)();
    const char* says;
};

void PrintTo(const NoPictureCase& c, std::ostream* out) { *out << c.name; }

class NoPictureTest : public testing::TestWithParam<NoPictureCase> {};

TEST_P(NoPictureTest, IsRefusedSayingWhatTheGridLacks)
{
    const Grid grid = GetParam().grid();
    for (const auto& attempt : {+[](const Grid& g) { PictureOfGrid(g); },
                                +[](const Grid& g) { Grid copy = g; PlaceOnGrid(copy, Filled(1, 1, 0)); }}) {
        try {
            attempt(grid);
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), ExitCode::NoPicture);
            EXPECT_NE(std::string(failure.what()).find(GetParam().says), std::string::npos) << failure.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Grids, NoPictureTest,
    testing::Values(NoPictureCase{"no_storage", [] { return Grid(); }, "empty"},
                    NoPictureCase{"no_cells", [] { return Grid(0, 3); }, "no pixel"},
                    NoPictureCase{"fillers_only", [] { return Grid(1, 6); }, "no pixel"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace varnel::client
