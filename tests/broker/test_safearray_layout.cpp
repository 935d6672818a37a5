/*
 * Pins down the layout and bounds rules of the array functions by building small arrays and
 * reading both their descriptor fields and their raw data. Bounds go in with x first and are
 * stored reversed, while the accessor functions number dimensions from 1 in the order given at
 * creation. Later tests turn to offsets, bad indexes, refused creations and copies. Arrays sit in
 * owning pointers, so an assertion that leaves a test early still destroys them.
 */
#include "broker/safearray.h"
#include "broker/variant.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace varnel::test {
namespace {

struct ArrayDeleter {
    void operator()(SAFEARRAY* array) const { SafeArrayDestroy(array); }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

Array Create(VARTYPE type, std::vector<SAFEARRAYBOUND> bounds)
{
    return Array(SafeArrayCreate(type, static_cast<uint32_t>(bounds.size()), bounds.data()));
}

TEST(SafeArrayLayoutTest, DescriptorListsTheLastDimensionFirst)
{
    // A grid of a 4 x 3 area: x from 0 to 4, y from 0 to 3.
    const Array grid = Create(VT_I4, {{5, 0}, {4, 0}});
    ASSERT_TRUE(grid);

    EXPECT_EQ(grid->cDims, 2);
    EXPECT_EQ(grid->cbElements, 4u);
    EXPECT_EQ(grid->rgsabound[0].cElements, 4u); // y
    EXPECT_EQ(grid->rgsabound[1].cElements, 5u); // x
    int32_t upper = 0;
    // Dimension 1 is x, although its bounds sit in rgsabound[1]. The upper bound is inclusive: 0 +
    // 5 - 1 = 4.
    ASSERT_EQ(SafeArrayGetUBound(grid.get(), 1, &upper), S_OK);
    EXPECT_EQ(upper, 4);
    ASSERT_EQ(SafeArrayGetUBound(grid.get(), 2, &upper), S_OK);
    EXPECT_EQ(upper, 3);
    VARTYPE type = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(grid.get(), &type), S_OK);
    EXPECT_EQ(type, VT_I4);
}

TEST(SafeArrayLayoutTest, ThreeDimensionsAreReversedToo)
{
    const Array cube = Create(VT_I4, {{2, 0}, {3, -1}, {4, 5}});
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->rgsabound[0].cElements, 4u);
    EXPECT_EQ(cube->rgsabound[0].lLbound, 5);
    EXPECT_EQ(cube->rgsabound[2].cElements, 2u);
    int32_t lower = 0;
    ASSERT_EQ(SafeArrayGetLBound(cube.get(), 2, &lower), S_OK);
    EXPECT_EQ(lower, -1);
}

TEST(SafeArrayLayoutTest, XRunsFastest)
{
    const Array grid = Create(VT_I4, {{5, 0}, {4, 0}});
    for (int32_t y = 0; y <= 3; ++y)
        for (int32_t x = 0; x <= 4; ++x) {
            const int32_t indices[2] = {x, y};
            // With y below 100 the value is unique to its cell, so a swapped order shows: cell (4,
            // 3) holds 403 and must be element 3 * 5 + 4 = 19, the last.
            const int32_t value = 100 * x + y;
            ASSERT_EQ(SafeArrayPutElement(grid.get(), indices, &value), S_OK);
        }
    const auto* data = static_cast<const int32_t*>(grid->pvData);
    for (int32_t y = 0; y <= 3; ++y)
        for (int32_t x = 0; x <= 4; ++x)
            EXPECT_EQ(data[y * 5 + x], 100 * x + y);
}

TEST(SafeArrayLayoutTest, OffsetsCountFromTheLowerBounds)
{
    const Array grid = Create(VT_I4, {{3, 10}, {2, -1}});
    const int32_t indices[2] = {11, 0}; // second column, second row
    void* element = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(grid.get(), indices, &element), S_OK);
    // Lower bounds come off first: x gives 11 - 10 = 1 and y gives 0 - (-1) = 1. A row is 3
    // elements long, which makes 4.
    EXPECT_EQ(static_cast<int32_t*>(element) - static_cast<int32_t*>(grid->pvData), 1 * 3 + 1);
}

TEST(SafeArrayLayoutTest, IndexesAndDimensionsOutsideTheBoundsAreBadIndex)
{
    const Array grid = Create(VT_I4, {{3, 10}, {2, -1}});
    // Valid x runs from 10 to 12 and valid y from -1 to 0. Each pair breaks one of these four
    // limits, by one step.
    const std::vector<std::array<int32_t, 2>> outside{{9, -1}, {13, -1}, {10, -2}, {10, 1}};
    for (const auto& indices : outside) {
        int32_t value = 0;
        EXPECT_EQ(SafeArrayGetElement(grid.get(), indices.data(), &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(grid.get(), indices.data(), &value), DISP_E_BADINDEX);
    }
    int32_t bound = 0;
    EXPECT_EQ(SafeArrayGetUBound(grid.get(), 0, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(grid.get(), 3, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(grid.get(), 3, &bound), DISP_E_BADINDEX);
}

TEST(SafeArrayLayoutTest, CreationRefusesWhatItCannotHold)
{
    // The element count alone, (2^32 - 1) squared, still fits in 64 bits; multiplied by 4 bytes it
    // no longer does.
    const SAFEARRAYBOUND huge[2] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}};
    const SAFEARRAYBOUND one{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, huge), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_DISPATCH, 1, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
}

TEST(SafeArrayLayoutTest, CopyIsDeepForNumbersStringsAndVariants)
{
    const Array numbers = Create(VT_I4, {{3, 0}, {2, 0}});
    static_cast<int32_t*>(numbers->pvData)[5] = 77;
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(numbers.get(), &raw), S_OK);
    // Each copy passes to an owner before raw is reused, or the earlier array would leak.
    const Array numbersCopy(raw);
    EXPECT_NE(numbersCopy->pvData, numbers->pvData);
    EXPECT_EQ(numbersCopy->rgsabound[0].cElements, 2u);
    EXPECT_EQ(static_cast<int32_t*>(numbersCopy->pvData)[5], 77);
    static_cast<int32_t*>(numbersCopy->pvData)[5] = 1;
    EXPECT_EQ(static_cast<int32_t*>(numbers->pvData)[5], 77);

    const Array strings = Create(VT_BSTR, {{1, 0}});
    // The array owns the string from here on: destroying a VT_BSTR array frees its elements, so
    // nothing else may free it.
    static_cast<BSTR*>(strings->pvData)[0] = SysAllocString(u"text");
    ASSERT_EQ(SafeArrayCopy(strings.get(), &raw), S_OK);
    const Array stringsCopy(raw);
    const BSTR copied = static_cast<BSTR*>(stringsCopy->pvData)[0];
    EXPECT_NE(copied, static_cast<BSTR*>(strings->pvData)[0]);
    EXPECT_EQ(std::u16string(copied, SysStringLen(copied)), u"text");

    const Array variants = Create(VT_VARIANT, {{1, 0}});
    Variant inner = Variant::String(u"inside");
    // VariantCopy clears its target first, so this counts on a new array's elements being valid
    // empty variants.
    ASSERT_EQ(VariantCopy(&static_cast<VARIANT*>(variants->pvData)[0], &inner), S_OK);
    ASSERT_EQ(SafeArrayCopy(variants.get(), &raw), S_OK);
    const Array variantsCopy(raw);
    const VARIANT& copiedVariant = static_cast<VARIANT*>(variantsCopy->pvData)[0];
    EXPECT_EQ(copiedVariant.vt, VT_BSTR);
    EXPECT_NE(copiedVariant.bstrVal, static_cast<VARIANT*>(variants->pvData)[0].bstrVal);
}

} // namespace
} // namespace varnel::test
