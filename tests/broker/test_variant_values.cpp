/*
 * Checks how variants are copied, moved and converted to arrays of 32-bit integers, with and
 * without a reference in between. The small builders at the top make arrays and references for the
 * tests. Ownership follows one pattern: an array given to AdoptArray is left to its Variant, while
 * one held by a plain pointer, such as a conversion result, is destroyed by the test itself.
 */
#include "broker/variant.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnel::test {
namespace {

// Each bound is {element count, lower bound}: {{3, 0}, {2, 0}} has 3 × 2 = 6 elements, and {2, 1}
// covers the indexes 1 and 2. The caller owns the array returned.
SAFEARRAY* Array(VARTYPE type, std::vector<SAFEARRAYBOUND> bounds)
{
    return SafeArrayCreate(type, static_cast<uint32_t>(bounds.size()), bounds.data());
}

// Holds only the address of value, which must therefore outlive the result.
VARIANT ReferenceTo(VARIANT& value)
{
    VARIANT reference{};
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &value;
    return reference;
}

TEST(VariantTest, CopyOfAnArrayIsDeep)
{
    const Variant original = Variant::AdoptArray(VT_I4, Array(VT_I4, {{2, 0}, {2, 0}}));
    // The array has 2 × 2 = 4 elements, so index 3 is the last one and the copy has to reach the
    // end of the data to bring it along.
    static_cast<int32_t*>(original.parray->pvData)[3] = 5;

    Variant copy = original;

    ASSERT_EQ(copy.vt, VT_ARRAY | VT_I4);
    // Descriptor and data are checked apart: a new descriptor over shared data would still let a
    // write through one variant show in the other.
    EXPECT_NE(copy.parray, original.parray);
    EXPECT_NE(copy.parray->pvData, original.parray->pvData);
    EXPECT_EQ(static_cast<int32_t*>(copy.parray->pvData)[3], 5);
}

TEST(VariantTest, MoveLeavesTheSourceEmpty)
{
    Variant source = Variant::String(u"value");
    const Variant target = std::move(source);
    EXPECT_EQ(target.vt, VT_BSTR);
    // The string may have one owner only, so after the move the source must no longer claim it.
    EXPECT_EQ(source.vt, VT_EMPTY); // NOLINT(bugprone-use-after-move): the contract under test
}

TEST(VariantTest, CopyIndLooksThroughOneReference)
{
    int32_t number = 41;
    VARIANT toNumber{};
    toNumber.vt = VT_BYREF | VT_I4;
    toNumber.plVal = &number;
    Variant copy;
    // copy is the destination of all three calls in this test, so the later two write over a
    // variant that already holds a value.
    ASSERT_EQ(VariantCopyInd(&copy, &toNumber), S_OK);
    EXPECT_EQ(copy.vt, VT_I4);
    EXPECT_EQ(copy.lVal, 41);

    Variant text = Variant::String(u"inner");
    const VARIANT toVariant = ReferenceTo(text);
    ASSERT_EQ(VariantCopyInd(&copy, &toVariant), S_OK);
    ASSERT_EQ(copy.vt, VT_BSTR);
    // The copy needs a string of its own, since text goes on owning the first one.
    EXPECT_NE(copy.bstrVal, text.bstrVal);

    SAFEARRAY* grid = Array(VT_I4, {{3, 0}});
    VARIANT toArray{};
    toArray.vt = VT_BYREF | VT_ARRAY | VT_I4;
    // A by-reference array holds the address of the SAFEARRAY pointer, not the pointer itself.
    toArray.pparray = &grid;
    ASSERT_EQ(VariantCopyInd(&copy, &toArray), S_OK);
    EXPECT_EQ(copy.vt, VT_ARRAY | VT_I4);
    EXPECT_NE(copy.parray, grid);
    // grid was never handed to a Variant, so it has to be released here.
    SafeArrayDestroy(grid);
}

TEST(VariantTest, NullArrayOfInt32IsStillAnArray)
{
    // The type alone decides, even with no array behind it. VariantToInt32Array is stricter and
    // refuses this same value, as NullArrayOfInt32 shows below.
    EXPECT_TRUE(VariantIsArray(Variant::AdoptArray(VT_I4, nullptr)));
    EXPECT_FALSE(VariantIsArray(Variant::Int32(1)));
    EXPECT_FALSE(VariantIsArray(Variant()));
}

TEST(VariantToInt32ArrayTest, CopiesAnArrayOfInt32OfAnyShape)
{
    // One, two and three dimensions, with 4, 6 and 8 elements; the last shape also has a lower
    // bound of 1.
    const std::vector<std::vector<SAFEARRAYBOUND>> shapes{{{4, 0}}, {{3, 0}, {2, 0}}, {{2, 1}, {2, 0}, {2, 0}}};
    for (const auto& bounds : shapes) {
        const Variant value = Variant::AdoptArray(VT_I4, Array(VT_I4, bounds));
        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(VariantToInt32Array(value, &copy), S_OK);
        EXPECT_NE(copy, value.parray);
        EXPECT_EQ(SafeArrayGetDim(copy), bounds.size());
        SafeArrayDestroy(copy);
    }
}

TEST(VariantToInt32ArrayTest, LooksThroughOneReferenceLevel)
{
    Variant grid = Variant::AdoptArray(VT_I4, Array(VT_I4, {{2, 0}, {2, 0}}));
    const VARIANT toVariant = ReferenceTo(grid);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(VariantToInt32Array(toVariant, &copy), S_OK);
    SafeArrayDestroy(copy);

    VARIANT toArray{};
    toArray.vt = VT_BYREF | VT_ARRAY | VT_I4;
    // grid keeps its array throughout; both references only point into it, and each copy is
    // destroyed separately.
    toArray.pparray = &grid.parray;
    ASSERT_EQ(VariantToInt32Array(toArray, &copy), S_OK);
    EXPECT_NE(copy, grid.parray);
    SafeArrayDestroy(copy);
}

struct RefusedCase {
    const char* name;
    std::function<Variant()> make;
};

class VariantToInt32ArrayRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(VariantToInt32ArrayRefusalTest, IsTypeMismatch)
{
    const Variant value = GetParam().make();
    // Starts as a non-null value, its own address, so that the check for null proves the refused
    // call has set it. It is never followed.
    SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(&copy);
    EXPECT_EQ(VariantToInt32Array(value, &copy), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(copy, nullptr);
}

// A reference that VariantToInt32Array sees through, to a value it must still refuse.
// The referenced value lives as long as the test process: a test case is made once.
Variant ReferenceToStatic(Variant target)
{
    // Holding pointers keeps each Variant at a fixed address when the vector grows; stored
    // directly, they would move and leave earlier references dangling.
    static std::vector<std::unique_ptr<Variant>> kept;
    kept.push_back(std::make_unique<Variant>(std::move(target)));
    Variant reference;
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = kept.back().get();
    return reference;
}

// Nothing is converted on the way: 16-bit integers, singles and text made of digits are refused
// although their values would fit.
INSTANTIATE_TEST_SUITE_P(
    Values, VariantToInt32ArrayRefusalTest,
    ::testing::Values(
        RefusedCase{"Empty", [] { return Variant(); }},
        RefusedCase{"SingleNumber", [] { return Variant::Int32(7); }},
        RefusedCase{"Double", [] { return Variant::Double(7.5); }},
        RefusedCase{"Text", [] { return Variant::String(u"1 2 3"); }},
        RefusedCase{"ArrayOfInt16", [] { return Variant::AdoptArray(VT_I2, Array(VT_I2, {{3, 0}, {2, 0}})); }},
        RefusedCase{"ArrayOfSingle", [] { return Variant::AdoptArray(VT_R4, Array(VT_R4, {{3, 0}})); }},
        RefusedCase{"ArrayOfVariants", [] { return Variant::AdoptArray(VT_VARIANT, Array(VT_VARIANT, {{3, 0}})); }},
        RefusedCase{"NullArrayOfInt32", [] { return Variant::AdoptArray(VT_I4, nullptr); }},
        // The type says 32-bit integers, the array holds 16-bit ones.
        RefusedCase{"MislabelledArray", [] { return Variant::AdoptArray(VT_I4, Array(VT_I2, {{3, 0}})); }},
        RefusedCase{"ReferenceToArrayOfInt16",
                    [] { return ReferenceToStatic(Variant::AdoptArray(VT_I2, Array(VT_I2, {{3, 0}}))); }},
        // Only one level of reference is looked through.
        RefusedCase{"TwoReferenceLevels",
                    [] {
                        // The inner call stores the array and returns a reference to it; the outer
                        // call stores that reference and returns one to it. Following one level
                        // ends at VT_BYREF | VT_VARIANT, which is no array.
                        return ReferenceToStatic(
                            ReferenceToStatic(Variant::AdoptArray(VT_I4, Array(VT_I4, {{3, 0}}))));
                    }}),
    RowName{});

} // namespace
} // namespace varnel::test
