#include "plugin/text_blend.h"

#include "runtime/runtime_error.h"

#include <array>
#include <cstddef>
#include <vector>

namespace varnel {
namespace {

enum Channel : std::size_t { Blue = 0, Green = 1, Red = 2 };

constexpr int kBytesPerPixel = 4;
constexpr int kLargestCoverage = 4 * 255;

std::size_t Offset(int x, int y, int w)
{
    return kBytesPerPixel * (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x));
}

void RequireSize(const PixelArray& pixels, int16_t w, int16_t h)
{
    if (w < 0 || h < 0 || pixels.size() != Offset(0, h, w))
        throw RuntimeError(errors::SubscriptOutOfRange, "Subscript out of range");
}

// The terms of (1 - a) * background + colour * a that do not depend on the background,
// for one coverage. Each pixel then does the same floating-point operations on the same
// values as the formula written out, so its result is the same to the bit.
struct CoverageTerms {
    double keep;                    // 1 - a
    std::array<double, 3> colour;   // colour * a, by channel
    bool keepsBackground;           // keep is 1 and every colour term 0: background * 1 + 0 is background
};

std::vector<CoverageTerms> TermsByCoverage(ColourBytes colour, double opacity)
{
    std::vector<CoverageTerms> terms(kLargestCoverage + 1);
    for (int s = 0; s <= kLargestCoverage; ++s) {
        const double a = s / 4.0 / 255.0 * opacity;
        CoverageTerms& t = terms[s];
        t.keep = 1 - a;
        t.colour[Blue] = colour.blue * a;
        t.colour[Green] = colour.green * a;
        t.colour[Red] = colour.red * a;
        t.keepsBackground = t.keep == 1.0 && t.colour[Blue] == 0.0 && t.colour[Green] == 0.0 && t.colour[Red] == 0.0;
    }
    return terms;
}

// Rounds halves to even whatever the floating-point rounding mode; value lies within
// 0..255, or is NaN, which no byte holds.
uint8_t RoundToChannel(double value)
{
    if (!(value >= 0.0))
        throw RuntimeError(errors::Overflow, "Overflow");
    const int whole = static_cast<int>(value);
    const double fraction = value - whole; // exact: whole is value's integer part
    return static_cast<uint8_t>(whole + (fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0)));
}

uint8_t BlendChannel(uint8_t background, double keep, double colourTerm)
{
    double v = keep * background + colourTerm;
    if (v > 255)
        v = 255.0;
    if (v < 0)
        v = 0.0;
    return RoundToChannel(v);
}

// Blends one row of blocks: text rows y and y + 1 onto the half-size row y / 2.
void BlendRow(const uint8_t* lower, const uint8_t* upper, const uint8_t* background, uint8_t* result, int w,
              const std::vector<CoverageTerms>& terms)
{
    for (int x = 0; x + 1 < w; x += 2, background += kBytesPerPixel, result += kBytesPerPixel) {
        const int left = kBytesPerPixel * x + Blue;
        const int right = left + kBytesPerPixel;
        const CoverageTerms& t = terms[lower[left] + lower[right] + upper[left] + upper[right]];
        for (const Channel c : {Blue, Green, Red})
            result[c] = t.keepsBackground ? background[c] : BlendChannel(background[c], t.keep, t.colour[c]);
    }
}

} // namespace

void BlendHalfSizeText(const PixelArray& text, const PixelArray& background, PixelArray& result, int16_t w,
                       int16_t h, ColourBytes colour, double opacity)
{
    RequireSize(text, w, h);
    RequireSize(background, w, h);
    RequireSize(result, w, h);

    // Every block lies within the arrays and each result pixel is written by one block
    // from the background pixel under it, so going row by row gives what going column by
    // column gives.
    const std::vector<CoverageTerms> terms = TermsByCoverage(colour, opacity);
    for (int y = 0; y + 1 < h; y += 2)
        BlendRow(text.data() + Offset(0, y, w), text.data() + Offset(0, y + 1, w),
                 background.data() + Offset(0, y / 2, w), result.data() + Offset(0, y / 2, w), w, terms);
}

} // namespace varnel
