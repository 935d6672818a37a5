#pragma once

#include <cstdint>
#include <vector>

namespace varnel {

// The pixels of a bottom-up 32-bit bitmap of w x h: pixel (x, y), y counted from the
// bottom, is the four bytes blue, green, red, unused at offset 4 * (y * w + x).
using PixelArray = std::vector<uint8_t>;

struct ColourBytes {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// Reduces the white-on-black rendering text to half size by 2 x 2 blocks and blends colour
// over background into result with the blocks' coverage scaled by opacity: result pixel
// (x / 2, y / 2) for every even x <= w - 2 and y <= h - 2. A channel value beyond the byte
// range is held at 0 or 255. All three arrays must hold w x h pixels (RuntimeError
// SubscriptOutOfRange otherwise); result is normally a copy of background.
void BlendHalfSizeText(const PixelArray& text, const PixelArray& background, PixelArray& result, int16_t w,
                       int16_t h, ColourBytes colour, double opacity);

} // namespace varnel
