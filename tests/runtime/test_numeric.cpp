/*
 * Checks the conversions that narrow a number to 32 bits, 16 bits or a byte, and the 16-bit
 * increment. Halves must go to the even neighbour, and a result outside the target range must
 * raise a RuntimeError instead of wrapping. The range applies to the rounded value, so the tests
 * sit on both sides of that edge.
 */
#include "runtime/numeric.h"
#include "runtime/runtime_error.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnel {
namespace {

struct RoundingCase {
    double value;
    int32_t expected;
};

void PrintTo(const RoundingCase& c, std::ostream* os) { *os << c.value; }

class RoundToInt32Test : public testing::TestWithParam<RoundingCase> {};

TEST_P(RoundToInt32Test, RoundsHalvesToEven)
{
    EXPECT_EQ(RoundToInt32(GetParam().value), GetParam().expected);
}

// Neighbouring halves show the rule: 142.5 goes down to 142 and 143.5 up to 144, both even. The
// last row is the largest value that fits.
INSTANTIATE_TEST_SUITE_P(Values, RoundToInt32Test,
                         testing::Values(RoundingCase{0.5, 0}, RoundingCase{1.5, 2}, RoundingCase{2.5, 2},
                                         RoundingCase{-0.5, 0}, RoundingCase{-1.5, -2}, RoundingCase{-2.5, -2},
                                         RoundingCase{142.5, 142}, RoundingCase{143.5, 144},
                                         RoundingCase{-109.333, -109}, RoundingCase{2.4999, 2},
                                         RoundingCase{2.5001, 3}, RoundingCase{2147483647.0, 2147483647}),
                         [](const auto& info) { return test::CaseName("Of", info.param.value); });

// 2147483647.5 rounds to the even 2147483648, one too many for int32_t. The try block is there
// because the error number is checked as well as the throw.
TEST(RoundToInt32Test, RefusesWhatDoesNotFit)
{
    for (double value : {2147483647.5, -2147483649.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        try {
            RoundToInt32(value);
            ADD_FAILURE() << value << " was accepted";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), errors::Overflow) << value;
        }
    }
}

// 32766.5 rounds down to 32766 and fits, while 32767.5 rounds to 32768 and does not.
TEST(Int16Test, NarrowsAndStepsWithOverflowCheck)
{
    EXPECT_EQ(RoundToInt16(32766.5), 32766);
    EXPECT_EQ(ToInt16(-32768), -32768);
    EXPECT_EQ(Increment(32766), 32767);
    EXPECT_EQ(Increment(-2, 2), 0);
    EXPECT_THROW(RoundToInt16(32767.5), RuntimeError);
    EXPECT_THROW(ToInt16(32768), RuntimeError);
    EXPECT_THROW(Increment(32767), RuntimeError);
    EXPECT_THROW(Increment(32766, 2), RuntimeError);
}

// 255.5 would round to 256 and -0.6 to -1, both outside a byte.
TEST(RoundToByteTest, HalvesToEvenWithinAByte)
{
    EXPECT_EQ(RoundToByte(127.5), 128);
    EXPECT_EQ(RoundToByte(128.5), 128);
    EXPECT_EQ(RoundToByte(255.0), 255);
    EXPECT_THROW(RoundToByte(255.5), RuntimeError);
    EXPECT_THROW(RoundToByte(-0.6), RuntimeError);
}

} // namespace
} // namespace varnel
