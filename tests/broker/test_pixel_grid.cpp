/*
 * Checks a grid of 32-bit integers kept in a SAFEARRAY: its bounds, its element layout and who
 * owns the storage. Grids come from Allocate, which takes inclusive upper bounds, from Adopt,
 * which takes over an existing array, or from a variant, by copy or by move. Bad access and bad
 * input are reported as a thrown RuntimeError, which ErrorNumberOf reduces to a number for
 * comparison.
 */
#include "broker/pixel_grid.h"
#include "runtime/runtime_error.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace varnel::test {
namespace {

// Gives 0 when the action returns normally; an exception of another type passes through and fails
// the test.
int32_t ErrorNumberOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const RuntimeError& error) {
        return error.number();
    }
    return 0;
}

// Each bound is an element count followed by a lower bound, so {5, 0} covers 0 to 4. The caller
// owns the new array; the tests hand it straight to Adopt.
SAFEARRAY* Int32Array(std::vector<SAFEARRAYBOUND> bounds)
{
    return SafeArrayCreate(VT_I4, static_cast<uint32_t>(bounds.size()), bounds.data());
}

// Reads the storage directly, past the checks in At. The grid must have storage, and the pointer
// is good only as long as the grid keeps that array.
const int32_t* DataOf(const PixelGrid& grid) { return static_cast<const int32_t*>(grid.array()->pvData); }

TEST(PixelGridTest, AllocatedGridHasInclusiveBoundsAndZeroes)
{
    const PixelGrid grid = PixelGrid::Allocate(4, 3);

    ASSERT_TRUE(grid.HasStorage());
    EXPECT_EQ(grid.Dimensions(), 2u);
    EXPECT_EQ(grid.UpperBound(1), 4);
    EXPECT_EQ(grid.UpperBound(2), 3);
    // The bounds are inclusive, so the grid is 5 wide and 4 high: (4 + 1) * (3 + 1) = 20 elements.
    EXPECT_EQ(SafeArrayElementCount(grid.array()), 20u);
    for (int32_t y = 0; y <= 3; ++y)
        for (int32_t x = 0; x <= 4; ++x)
            EXPECT_EQ(grid.At(x, y), 0);
}

TEST(PixelGridTest, ValueXYSitsAtElementYTimesWidthPlusOnePlusX)
{
    PixelGrid grid = PixelGrid::Allocate(4, 3);
    for (int32_t y = 0; y <= 3; ++y)
        for (int32_t x = 0; x <= 4; ++x)
            grid.Set(x, y, 100 * x + y);

    // The first dimension varies fastest. For example (2, 1) is element 1 * 5 + 2 = 7 and holds
    // 201.
    for (int32_t y = 0; y <= 3; ++y)
        for (int32_t x = 0; x <= 4; ++x)
            EXPECT_EQ(DataOf(grid)[y * 5 + x], 100 * x + y) << x << "," << y;
}

TEST(PixelGridTest, EveryAccessOutsideTheBoundsIsSubscriptOutOfRange)
{
    PixelGrid grid = PixelGrid::Allocate(4, 3);
    // Each dimension needs its own check: (5, 0) would be element 5, which lies inside the storage
    // but belongs to (0, 1).
    const std::vector<std::pair<int32_t, int32_t>> outside{{-1, 0}, {5, 0}, {0, -1}, {0, 4}, {5, 4}};
    for (const auto& [x, y] : outside) {
        EXPECT_EQ(ErrorNumberOf([&] { grid.At(x, y); }), errors::SubscriptOutOfRange) << x << "," << y;
        EXPECT_EQ(ErrorNumberOf([&] { grid.Set(x, y, 1); }), errors::SubscriptOutOfRange) << x << "," << y;
    }
    // Dimensions are numbered from 1, so for a grid of two both 0 and 3 are out of range.
    EXPECT_EQ(ErrorNumberOf([&] { grid.UpperBound(0); }), errors::SubscriptOutOfRange);
    EXPECT_EQ(ErrorNumberOf([&] { grid.UpperBound(3); }), errors::SubscriptOutOfRange);
}

struct ShapeCase {
    const char* name;
    std::vector<SAFEARRAYBOUND> bounds; // first dimension first
};

class RefusedShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// The paint checks whatever another program sent: only two dimensions that start at 0
// (or below) give access to (0, 0).
TEST_P(RefusedShapeTest, FirstValueIsSubscriptOutOfRange)
{
    // Adopt accepts these shapes because the element type is right; the refusal comes only when a
    // value is accessed.
    const PixelGrid grid = PixelGrid::Adopt(Int32Array(GetParam().bounds));
    EXPECT_EQ(ErrorNumberOf([&] { grid.At(0, 0); }), errors::SubscriptOutOfRange);
}

// The first two shapes have the wrong number of dimensions. In the third, x runs from 1 to 5 and
// so misses 0; in the fourth, x has no valid value at all.
INSTANTIATE_TEST_SUITE_P(Shapes, RefusedShapeTest,
                         ::testing::Values(ShapeCase{"OneDimension", {{5, 0}}},
                                           ShapeCase{"ThreeDimensions", {{5, 0}, {4, 0}, {2, 0}}},
                                           ShapeCase{"LowerBoundAboveZero", {{5, 1}, {4, 0}}},
                                           ShapeCase{"EmptyFirstDimension", {{0, 0}, {4, 0}}}),
                         RowName{});

TEST(PixelGridTest, GridWithoutStorageHasNoBoundsAndNoValues)
{
    const PixelGrid grid;
    EXPECT_FALSE(grid.HasStorage());
    EXPECT_EQ(grid.Dimensions(), 0u);
    EXPECT_EQ(ErrorNumberOf([&] { grid.UpperBound(1); }), errors::SubscriptOutOfRange);
    EXPECT_EQ(ErrorNumberOf([&] { grid.At(0, 0); }), errors::SubscriptOutOfRange);
}

TEST(PixelGridTest, OneDimensionalGridAnswersOnlyItsFirstBound)
{
    const PixelGrid grid = PixelGrid::Adopt(Int32Array({{5, 0}}));
    EXPECT_EQ(grid.UpperBound(1), 4);
    EXPECT_EQ(ErrorNumberOf([&] { grid.UpperBound(2); }), errors::SubscriptOutOfRange);
}

TEST(PixelGridTest, LowerBoundIsEachDimensionsOwn)
{
    // The upper bound is lower bound + count - 1: -2 + 5 - 1 = 2 for the first dimension and 3 + 4
    // - 1 = 6 for the second.
    const PixelGrid grid = PixelGrid::Adopt(Int32Array({{5, -2}, {4, 3}}));
    EXPECT_EQ(grid.LowerBound(1), -2);
    EXPECT_EQ(grid.LowerBound(2), 3);
    EXPECT_EQ(grid.UpperBound(1), 2);
    EXPECT_EQ(grid.UpperBound(2), 6);
}

TEST(PixelGridTest, LowerBoundOfAMissingDimensionIsSubscriptOutOfRange)
{
    const PixelGrid none;
    const PixelGrid grid = PixelGrid::Allocate(4, 3);
    EXPECT_EQ(ErrorNumberOf([&] { none.LowerBound(1); }), errors::SubscriptOutOfRange);
    EXPECT_EQ(ErrorNumberOf([&] { grid.LowerBound(0); }), errors::SubscriptOutOfRange);
    EXPECT_EQ(ErrorNumberOf([&] { grid.LowerBound(3); }), errors::SubscriptOutOfRange);
}

TEST(PixelGridTest, CopiesNeverShareStorage)
{
    PixelGrid original = PixelGrid::Allocate(2, 1);
    original.Set(1, 1, 42);

    PixelGrid copy = original;
    copy.Set(1, 1, 7);
    EXPECT_NE(copy.array()->pvData, original.array()->pvData);
    EXPECT_EQ(original.At(1, 1), 42);

    Variant value = original.ToVariant();
    // Stops the test on a wrong type, since the lines below read parray as an array of 32-bit
    // integers.
    ASSERT_EQ(value.vt, VT_ARRAY | VT_I4);
    EXPECT_NE(value.parray->pvData, original.array()->pvData);
    // This grid is 3 wide, so (1, 1) is element 1 * 3 + 1 = 4. Writing through the variant must
    // not reach the original.
    static_cast<int32_t*>(value.parray->pvData)[4] = 9; // (1, 1)
    EXPECT_EQ(original.At(1, 1), 42);

    const PixelGrid back = PixelGrid::FromVariant(value);
    EXPECT_NE(back.array()->pvData, value.parray->pvData);
    EXPECT_EQ(back.At(1, 1), 9);
    EXPECT_EQ(back.UpperBound(1), 2);
    EXPECT_EQ(back.UpperBound(2), 1);
}

TEST(PixelGridTest, GridWithoutStorageTravelsAsANullArrayOfInt32)
{
    // The type stays that of an integer array and only the pointer is null, which lets FromVariant
    // tell a grid without storage from a value of the wrong type.
    const Variant value = PixelGrid().ToVariant();
    EXPECT_EQ(value.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(value.parray, nullptr);
    EXPECT_FALSE(PixelGrid::FromVariant(value).HasStorage());
}

TEST(PixelGridTest, FromVariantLooksThroughOneReference)
{
    Variant grid = PixelGrid::Allocate(1, 1).ToVariant();
    // A plain VARIANT frees nothing; it only points at grid, which has to outlive the call.
    VARIANT reference{};
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &grid;
    EXPECT_EQ(PixelGrid::FromVariant(reference).UpperBound(1), 1);
}

TEST(PixelGridTest, FromVariantRefusesEverythingButAnArrayOfInt32)
{
    std::vector<Variant> refused;
    refused.emplace_back();
    refused.push_back(Variant::Int32(5));
    refused.push_back(Variant::String(u"grid"));
    const SAFEARRAYBOUND bound{3, 0};
    // Here only the element type is wrong, so being an array is not enough to be accepted.
    refused.push_back(Variant::AdoptArray(VT_I2, SafeArrayCreate(VT_I2, 1, &bound)));
    refused.push_back(Variant::AdoptArray(VT_R8, SafeArrayCreate(VT_R8, 1, &bound)));
    for (Variant& value : refused) {
        EXPECT_EQ(ErrorNumberOf([&] { PixelGrid::FromVariant(value); }), errors::TypeMismatch) << value.vt;
        EXPECT_EQ(ErrorNumberOf([&] { PixelGrid::TakeFromVariant(value); }), errors::TypeMismatch) << value.vt;
    }
}

TEST(PixelGridTest, TakeFromVariantMovesTheArrayOutInsteadOfCopying)
{
    Variant value = PixelGrid::Allocate(2, 1).ToVariant();
    // Noted before the move, because the variant is empty afterwards; the same address in the
    // taken grid proves that nothing was copied.
    const SAFEARRAY* const array = value.parray;
    const PixelGrid taken = PixelGrid::TakeFromVariant(value);
    EXPECT_EQ(taken.array(), array);
    EXPECT_EQ(value.vt, VT_EMPTY) << "the variant no longer owns it";
    EXPECT_EQ(taken.UpperBound(1), 2);
}

TEST(PixelGridTest, AdoptRefusesAnotherElementType)
{
    const SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    // The array is freed on refusal; the sanitizer build would report a leak otherwise.
    EXPECT_EQ(ErrorNumberOf([&] { PixelGrid::Adopt(SafeArrayCreate(VT_I2, 2, bounds)); }), errors::TypeMismatch);
}

TEST(PixelGridTest, NegativeBoundsCannotBeAllocated)
{
    EXPECT_EQ(ErrorNumberOf([] { PixelGrid::Allocate(-1, 3); }), errors::SubscriptOutOfRange);
    EXPECT_EQ(ErrorNumberOf([] { PixelGrid::Allocate(3, -1); }), errors::SubscriptOutOfRange);
    // Zero is a valid inclusive bound: it gives one element in each dimension, the smallest grid
    // Allocate makes here.
    EXPECT_EQ(PixelGrid::Allocate(0, 0).UpperBound(2), 0);
}

} // namespace
} // namespace varnel::test
