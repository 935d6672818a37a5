/*
 * Checks how a grid is sent as its difference from a base that both sides hold. EncodeChanges XORs
 * the new grid with the base and compresses the result with zstd, ApplyChanges undoes both, and
 * GridVersion hashes a grid's header and data. The tests build grids from fixed random seeds and
 * compare the frames with a slow XOR written out here element by element. Further tests hand
 * ApplyChanges frames and bounds that do not fit together and expect a refusal without a stray
 * write.
 */
#include "broker/grid_changes/grid_changes.h"
#include "broker/variant.h"

#include "support/case_name.h"

#include <gtest/gtest.h>
#include <xxhash.h>
#include <zstd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace varnel::test {
namespace {

using grid_changes::ApplyChanges;
using grid_changes::ApplyResult;
using grid_changes::EncodeChanges;
using grid_changes::GridBound;
using grid_changes::GridVersion;
using grid_changes::GridView;

// A grid that owns its bytes.
struct Grid {
    uint16_t elementType;
    uint32_t elementSize;
    std::vector<GridBound> bounds;
    std::vector<std::byte> data;

    // The view borrows the vectors, so the grid must outlive it and must not be resized while it
    // is in use.
    GridView View() const { return {elementType, elementSize, bounds, data}; }
};

Grid RandomGrid(uint16_t type, uint32_t size, std::vector<GridBound> bounds, uint32_t seed)
{
    Grid grid{type, size, std::move(bounds), {}};
    // The size is computed from grid.bounds because the parameter has just been moved from. The
    // result is dereferenced unchecked, so the shapes passed in must be ones that have a size.
    grid.data.resize(*grid_changes::DataBlockSize(size, grid.bounds));
    // The standard fixes the output of mt19937, so a seed gives the same grid on every run and a
    // failure can be repeated.
    std::mt19937 random(seed);
    for (std::byte& b : grid.data)
        b = std::byte(random());
    return grid;
}

// The element offset of zero-based positions in a grid, or nothing when it has none there.
std::optional<size_t> ElementAt(const Grid& grid, const std::vector<uint32_t>& positions)
{
    // The first dimension varies fastest. In a 619 x 450 grid of 4-byte elements, positions {2, 1}
    // lie at 2 * 4 + 1 * 619 * 4 = 2484. There may be no more positions than the grid has
    // dimensions, as bounds is indexed without a check.
    size_t offset = 0, stride = grid.elementSize;
    for (size_t d = 0; d < positions.size(); ++d) {
        if (positions[d] >= grid.bounds[d].count)
            return std::nullopt;
        offset += positions[d] * stride;
        stride *= grid.bounds[d].count;
    }
    return offset;
}

// The zero-based positions of the element at a linear index.
std::vector<uint32_t> PositionsOf(size_t index, const Grid& grid)
{
    std::vector<uint32_t> positions(grid.bounds.size());
    for (size_t d = 0; d < positions.size(); ++d) {
        // The inverse of ElementAt: index 621 in a grid 619 wide gives 621 % 619 = 2 and 621 / 619
        // = 1, so {2, 1}. A count of 0 would divide by zero, but the callers loop over existing
        // elements and an empty grid has none.
        positions[d] = uint32_t(index % grid.bounds[d].count);
        index /= grid.bounds[d].count;
    }
    return positions;
}

// next's cells copied from base wherever base has a cell at the same positions, except
// those whose linear index is a multiple of every: what a plug-in sends back after a
// stamp, as the protocol sees it.
void CopyMostFromBase(Grid& next, const Grid& base, size_t every)
{
    for (size_t index = 0; index * next.elementSize < next.data.size(); ++index) {
        const std::vector<uint32_t> positions = PositionsOf(index, next);
        const std::optional<size_t> there = ElementAt(base, positions);
        // Index 0 is a multiple of any step, so the first cell keeps its own random value even
        // when all others come from the base. Element types are not compared here, only the number
        // of dimensions.
        if (there && index % every != 0 && positions.size() == base.bounds.size())
            std::memcpy(&next.data[index * next.elementSize], &base.data[*there], next.elementSize);
    }
}

// The XOR block as the protocol defines it, element by element.
std::vector<std::byte> ReferenceXor(const Grid& next, const Grid& base)
{
    // Starting from a copy of the new data covers cells the base does not have: they stay as they
    // are, as if XORed with zero. With another element type or number of dimensions the base is
    // ignored and the whole block stays plain.
    std::vector<std::byte> out = next.data;
    if (base.elementType != next.elementType || base.bounds.size() != next.bounds.size())
        return out;
    for (size_t index = 0; index * next.elementSize < out.size(); ++index) {
        const std::vector<uint32_t> positions = PositionsOf(index, next);
        if (const std::optional<size_t> there = ElementAt(base, positions))
            for (uint32_t b = 0; b < next.elementSize; ++b)
                out[index * next.elementSize + b] ^= base.data[*there + b];
    }
    return out;
}

std::vector<std::byte> Decompressed(const std::vector<std::byte>& frame, size_t size)
{
    std::vector<std::byte> out(size);
    // A frame holding more than size bytes makes zstd return an error, and one holding less is cut
    // to its real length below, so either way the comparison with the reference fails.
    const size_t n = ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size());
    EXPECT_FALSE(ZSTD_isError(n)) << ZSTD_getErrorName(n);
    // On an error n is an error code, which as a size would be enormous, so the block is emptied
    // instead.
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}

struct ChangeCase {
    std::string name;
    uint16_t elementType;
    uint32_t elementSize;
    std::vector<GridBound> base;
    std::vector<GridBound> next;
    uint16_t baseElementType = 0; // 0: the new grid's
};

class GridChanges : public ::testing::TestWithParam<ChangeCase> {};

// The frame holds exactly the protocol's XOR, and applied to the base it gives the new grid.
TEST_P(GridChanges, FrameHoldsTheXorAndAppliesToTheNewGrid)
{
    const ChangeCase& c = GetParam();
    const Grid base = RandomGrid(c.baseElementType ? c.baseElementType : c.elementType, c.elementSize, c.base, 1);
    Grid next = RandomGrid(c.elementType, c.elementSize, c.next, 2);
    // About one cell in seven keeps a value of its own, so the XOR has both zero runs and changed
    // cells wherever the grids overlap.
    CopyMostFromBase(next, base, 7);

    const std::vector<std::byte> frame = EncodeChanges(next.View(), base.View());
    // Compares the decompressed block and not the frame's bytes, so the compression settings may
    // change without breaking the test.
    EXPECT_EQ(Decompressed(frame, next.data.size()), ReferenceXor(next, base));

    std::vector<std::byte> out(next.data.size());
    ASSERT_EQ(ApplyChanges(base.View(), next.View(), frame, out), ApplyResult::Applied);
    EXPECT_EQ(out, next.data);
}

const uint32_t kW = 619, kH = 450;

// WiderShorter overlaps its base in 30 x 12 cells only, so columns 30 to 40 travel plain.
// OtherLowerBounds still pairs the first cell with the first, as positions count from zero
// whatever the lower bound. OtherDimensionCount has 900 elements on both sides and
// OtherElementType has 4-byte elements on both, so equal sizes alone must not lead to an XOR. The
// empty shapes cover a base with no cells and a new grid with none.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GridChanges,
    ::testing::Values(
        ChangeCase{"SameSize", VT_I4, 4, {{0, kW}, {0, kH}}, {{0, kW}, {0, kH}}},
        ChangeCase{"Shrunk", VT_I4, 4, {{0, kW}, {0, kH}}, {{0, 594}, {0, 378}}},
        ChangeCase{"Grown", VT_I4, 4, {{0, 594}, {0, 378}}, {{0, kW}, {0, kH}}},
        ChangeCase{"WiderShorter", VT_I4, 4, {{0, 30}, {0, 40}}, {{0, 41}, {0, 12}}},
        ChangeCase{"OtherLowerBounds", VT_I4, 4, {{-3, 20}, {5, 20}}, {{1, 20}, {0, 20}}},
        ChangeCase{"OneDimension", VT_I4, 4, {{0, 1000}}, {{0, 777}}},
        ChangeCase{"ThreeDimensions", VT_I4, 4, {{0, 9}, {0, 8}, {0, 7}}, {{0, 11}, {0, 6}, {0, 7}}},
        ChangeCase{"OtherDimensionCount", VT_I4, 4, {{0, 30}, {0, 30}}, {{0, 900}}},
        ChangeCase{"OtherElementType", VT_I4, 4, {{0, 30}, {0, 30}}, {{0, 30}, {0, 30}}, VT_R4},
        ChangeCase{"EmptyBase", VT_I4, 4, {{0, 0}, {0, 30}}, {{0, 30}, {0, 30}}},
        ChangeCase{"EmptyNew", VT_I4, 4, {{0, 30}, {0, 30}}, {{0, 30}, {0, 0}}},
        ChangeCase{"Bytes", VT_UI1, 1, {{0, 101}, {0, 33}}, {{0, 99}, {0, 35}}},
        ChangeCase{"Shorts", VT_I2, 2, {{0, 101}, {0, 33}}, {{0, 99}, {0, 35}}},
        ChangeCase{"Booleans", VT_BOOL, 2, {{0, 101}, {0, 33}}, {{0, 101}, {0, 33}}},
        ChangeCase{"Floats", VT_R4, 4, {{0, 101}, {0, 33}}, {{0, 99}, {0, 35}}},
        ChangeCase{"Doubles", VT_R8, 8, {{0, 101}, {0, 33}}, {{0, 99}, {0, 35}}}),
    RowName{});

TEST(GridChangesSize, StampOnAGridCompressesToAFractionOfIt)
{
    const Grid base = RandomGrid(VT_I4, 4, {{0, kW}, {0, kH}}, 3);
    Grid next = RandomGrid(VT_I4, 4, {{0, kW}, {0, kH}}, 4);
    // Only 279 of the 278550 cells differ, and the rest XOR to zero. The grid takes 1114200 bytes,
    // so the frame must stay below 55710.
    CopyMostFromBase(next, base, 1000);
    EXPECT_LT(EncodeChanges(next.View(), base.View()).size(), next.data.size() / 20);
}

// Frames that are not what the bounds say: refused, and nothing is written past out.
class UntrustedFrames : public ::testing::Test {
protected:
    const Grid base = RandomGrid(VT_I4, 4, {{0, 20}, {0, 10}}, 5);
    Grid next = RandomGrid(VT_I4, 4, {{0, 20}, {0, 10}}, 6);

    ApplyResult Apply(const std::vector<std::byte>& frame, size_t outSize, const GridView& shape)
    {
        // The block is followed by 64 guard bytes which the span does not include, so a write just
        // past the end changes a guard byte instead of going unnoticed.
        std::vector<std::byte> out(outSize + 64, std::byte{0x5A});
        const ApplyResult result = ApplyChanges(base.View(), shape, frame, std::span(out).first(outSize));
        for (size_t i = outSize; i < out.size(); ++i)
            EXPECT_EQ(out[i], std::byte{0x5A}) << "written past the block at " << i;
        return result;
    }

    std::vector<std::byte> FrameOf(size_t bytes)
    {
        const Grid other = RandomGrid(VT_UI1, 1, {{0, uint32_t(bytes)}}, 7);
        // An empty view as base leaves the data plain, so this is a well-formed frame that holds
        // exactly the number of bytes asked for. Only its size can be the reason for refusing it.
        return EncodeChanges(other.View(), {});
    }
};

TEST_F(UntrustedFrames, ABlockOfAnotherSizeIsRefused)
{
    // The grid has 20 x 10 elements of 4 bytes, 800 in all; the frames hold 804, 796 and 800000.
    EXPECT_EQ(Apply(FrameOf(next.data.size() + 4), next.data.size(), next.View()), ApplyResult::BadFrame);
    EXPECT_EQ(Apply(FrameOf(next.data.size() - 4), next.data.size(), next.View()), ApplyResult::BadFrame);
    EXPECT_EQ(Apply(FrameOf(next.data.size() * 1000), next.data.size(), next.View()), ApplyResult::BadFrame);
}

TEST_F(UntrustedFrames, ACorruptOrCutFrameIsRefused)
{
    std::vector<std::byte> frame = EncodeChanges(next.View(), base.View());
    // In turn: a frame without its last three bytes, no frame at all, and 300 random bytes.
    EXPECT_EQ(Apply({frame.begin(), frame.end() - 3}, next.data.size(), next.View()), ApplyResult::BadFrame);
    EXPECT_EQ(Apply({}, next.data.size(), next.View()), ApplyResult::BadFrame);
    const std::vector<std::byte> noise = RandomGrid(VT_UI1, 1, {{0, 300}}, 8).data;
    EXPECT_EQ(Apply(noise, next.data.size(), next.View()), ApplyResult::BadFrame);
}

TEST_F(UntrustedFrames, BoundsThatGiveAnotherSizeAreRefused)
{
    const std::vector<std::byte> frame = EncodeChanges(next.View(), base.View());
    // The frame is sound, but the bounds call for 800 bytes and the output has 799. This mismatch
    // has a result of its own, BadBounds and not BadFrame.
    EXPECT_EQ(Apply(frame, next.data.size() - 1, next.View()), ApplyResult::BadBounds);
    // Three counts this large multiply to far more than 64 bits hold, so the size must be refused
    // and not wrapped round to a small number.
    const std::vector<GridBound> huge{{0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}};
    EXPECT_EQ(Apply(frame, next.data.size(), GridView{VT_I4, 4, huge, {}}), ApplyResult::BadBounds);
}

TEST(GridVersion, IsXxh3OfTheHeaderAndTheDataBlock)
{
    // A 2 x 1 grid of VT_I4 holding 5 and 6, lower bounds 0 and -1, spelled out.
    const unsigned char wire[] = {3, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0,
                                  5, 0, 0, 0, 6, 0, 0, 0};
    // Each bound is the lower bound and then the count, the same order as in the bytes above,
    // where both are 4 bytes, little-endian, after a 2-byte element type and a 2-byte number of
    // dimensions.
    const std::vector<GridBound> bounds{{0, 2}, {-1, 1}};
    const std::vector<std::byte> data{std::byte{5}, {}, {}, {}, std::byte{6}, {}, {}, {}};
    EXPECT_EQ(GridVersion({VT_I4, 4, bounds, data}), XXH3_64bits(wire, sizeof wire));
}

TEST(GridVersion, ChangesWithEveryPartOfTheGrid)
{
    const Grid grid = RandomGrid(VT_I4, 4, {{0, 6}, {0, 4}}, 9);
    const uint64_t version = GridVersion(grid.View());
    // Each copy differs from the grid in one part only. The other shape, 4 x 6, has the same 24
    // cells and the same data, and VT_R4 is as wide as VT_I4, so only the header tells those two
    // apart.
    Grid cell = grid, type = grid, lower = grid, shape = grid;
    cell.data[17] ^= std::byte{1};
    type.elementType = VT_R4;
    lower.bounds[1].lowerBound = 1;
    shape.bounds = {{0, 4}, {0, 6}};
    for (const Grid* other : {&cell, &type, &lower, &shape})
        EXPECT_NE(GridVersion(other->View()), version);
    // A copy has its bytes at other addresses, so an equal version shows that the contents are
    // hashed and not the pointers in the view.
    EXPECT_EQ(GridVersion(Grid(grid).View()), version);
}

} // namespace
} // namespace varnel::test
