#include "plugin/text_blend.h"

#include "runtime/numeric.h"
#include "runtime/runtime_error.h"

#include <cstddef>

namespace varnel {
namespace {

enum Channel : std::size_t { Blue = 0, Green = 1, Red = 2 };

std::size_t Offset(int x, int y, int w)
{
    return 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x));
}

// Sum of the blue bytes of the 2 x 2 block whose bottom-left pixel is (x, y): 0 to 1020.
int Coverage(const PixelArray& text, int16_t x, int16_t y, int16_t w)
{
    return text[Offset(x, y, w) + Blue] + text[Offset(x + 1, y, w) + Blue] + text[Offset(x, y + 1, w) + Blue] +
           text[Offset(x + 1, y + 1, w) + Blue];
}

uint8_t BlendChannel(uint8_t background, uint8_t colour, double a)
{
    double v = (1 - a) * background + colour * a;
    if (v > 255)
        v = 255.0;
    if (v < 0)
        v = 0.0;
    return RoundToByte(v);
}

void RequireSize(const PixelArray& pixels, int16_t w, int16_t h)
{
    if (w < 0 || h < 0 || pixels.size() != Offset(0, h, w))
        throw RuntimeError(errors::SubscriptOutOfRange, "Subscript out of range");
}

} // namespace

void BlendHalfSizeText(const PixelArray& text, const PixelArray& background, PixelArray& result, int16_t w,
                       int16_t h, ColourBytes colour, double opacity)
{
    RequireSize(text, w, h);
    RequireSize(background, w, h);
    RequireSize(result, w, h);

    const int16_t xLast = ToInt16(w - 2);
    const int16_t yLast = ToInt16(h - 2);
    for (int16_t x = 0; x <= xLast; x = Increment(x, 2)) {
        for (int16_t y = 0; y <= yLast; y = Increment(y, 2)) {
            const int s = Coverage(text, x, y, w);
            const double a = s / 4.0 / 255.0 * opacity;
            const std::size_t target = Offset(x / 2, y / 2, w);
            result[target + Blue] = BlendChannel(background[target + Blue], colour.blue, a);
            result[target + Red] = BlendChannel(background[target + Red], colour.red, a);
            result[target + Green] = BlendChannel(background[target + Green], colour.green, a);
        }
    }
}

} // namespace varnel
