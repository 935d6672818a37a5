#pragma once

#include <cstdint>

namespace varnel::test {

// What Plugin's stamp does to a grid it fetched, as far as a transfer can tell: a 481 x 97
// rectangle of cells changes (by a small amount, as blended text changes a picture), and
// the grid goes back with as many cells as the plug-in keeps of it.
inline constexpr int32_t kStampLeft = 40, kStampTop = 60, kStampWidth = 481, kStampHeight = 97;

inline int32_t Stamped(int32_t cell, int32_t x, int32_t y)
{
    const bool inside = x >= kStampLeft && x < kStampLeft + kStampWidth && y >= kStampTop && y < kStampTop + kStampHeight;
    return inside ? cell ^ ((x * 7 + y * 13) & 0x3F3F3F) : cell;
}

// The picture a host holds before the stamp: every cell differs from its neighbours.
inline int32_t Picture(int32_t x, int32_t y, int32_t seed) { return (x * 2654435 + y * 40503 + seed) & 0xFFFFFF; }

} // namespace varnel::test
