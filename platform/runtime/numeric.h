#pragma once

#include <cstdint>

namespace varnel {

// Rounds to the nearest integer, halves to even, and refuses what does not fit:
// the conversions of a classic automation run time. Each throws RuntimeError
// (errors::Overflow) when the rounded value lies outside the target type.
int32_t RoundToInt32(double value);
int16_t RoundToInt16(double value);

// Narrows a 32-bit bound to a 16-bit counter limit, throwing errors::Overflow.
int16_t ToInt16(int32_t value);

// Steps a 16-bit loop counter, throwing errors::Overflow past 32767.
int16_t Increment(int16_t counter, int16_t step = 1);

// Rounds halves to even into a byte-sized channel; the caller clamps first.
uint8_t RoundToByte(double value);

} // namespace varnel
