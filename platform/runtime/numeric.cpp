/*
 * Converts to narrower integer types and throws an overflow error where a value would not fit,
 * instead of wrapping. Doubles are rounded first and the rounded value is checked; Increment adds
 * in 32 bits and narrows through ToInt16.
 */
#include "numeric.h"

#include "runtime_error.h"

#include <cmath>
#include <limits>

namespace varnel {
namespace {

// Independent of the floating-point rounding mode, which a library may have changed.
double RoundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5)
        return floor + 1.0;
    if (diff < 0.5)
        return floor;
    // An exact half goes to the even neighbour: 2.5 has floor 2 and stays 2, while -2.5 has floor
    // -3 and becomes -2.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

template <typename Int>
Int RoundChecked(double value)
{
    const double rounded = RoundHalfEven(value);
    // Negated so that NaN, which fails both comparisons, throws instead of reaching the cast.
    if (!(rounded >= std::numeric_limits<Int>::min() && rounded <= std::numeric_limits<Int>::max()))
        throw RuntimeError(errors::Overflow, "Overflow");
    return static_cast<Int>(rounded);
}

} // namespace

int32_t RoundToInt32(double value) { return RoundChecked<int32_t>(value); }

int16_t RoundToInt16(double value) { return RoundChecked<int16_t>(value); }

int16_t ToInt16(int32_t value)
{
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        throw RuntimeError(errors::Overflow, "Overflow");
    return static_cast<int16_t>(value);
}

int16_t Increment(int16_t counter, int16_t step)
{
    return ToInt16(int32_t{counter} + step);
}

uint8_t RoundToByte(double value) { return RoundChecked<uint8_t>(value); }

} // namespace varnel
