/*
 * Copies a picture box's pixels into a grid and paints a grid back. CapturePicture reads the whole
 * area, whereas PaintPicture lets CheckPaintable refuse a grid before the first pixel changes and
 * then draws only where grid and area overlap. The first dimension is x, the second y.
 */
#include "host/pixel_transfer.h"

#include "runtime/numeric.h"
#include "runtime/runtime_error.h"
#include "ui/picture_box.h"

#include <algorithm>

namespace varnel {
namespace {

// The loop bound for one direction: the grid's upper bound, but no further than the
// area's last pixel, since writes beyond it change nothing.
int16_t PaintBound(int32_t upperBound, float scaleSize)
{
    // In an area 618 wide, an upper bound of 700 becomes 617 and 300 stays 300; a negative one
    // becomes -1, so the loop does not run. The inner max keeps clamp's limits in order when the
    // size is 0.
    return ToInt16(std::clamp(upperBound, -1, std::max(RoundToInt32(scaleSize) - 1, -1)));
}

bool StartsAfterZero(const PixelGrid& grid, uint32_t dimension)
{
    int32_t lowerBound = 0;
    SafeArrayGetLBound(grid.array(), dimension, &lowerBound);
    return lowerBound > 0;
}

} // namespace

void CapturePicture(ui::PictureBox& picture, PixelGrid& pixels)
{
    const int32_t width = RoundToInt32(picture.ScaleWidth());
    const int32_t height = RoundToInt32(picture.ScaleHeight());
    pixels = PixelGrid::Allocate(width, height);
    const int16_t columns = RoundToInt16(picture.ScaleWidth());
    // The bound is included: a width of 618 reads x from 0 to 618, one column past the last pixel.
    for (int16_t x = 0; x <= columns; x = Increment(x)) {
        const int16_t rows = RoundToInt16(picture.ScaleHeight());
        for (int16_t y = 0; y <= rows; y = Increment(y))
            pixels.Set(x, y, picture.Point(x, y));
    }
}

void CheckPaintable(const PixelGrid& grid)
{
    if (!grid.HasStorage())
        throw RuntimeError(errors::SubscriptOutOfRange, "The picture holds no pixels.");
    // A single empty dimension paints nothing and is no error.
    if (grid.Dimensions() == 1 && SafeArrayElementCount(grid.array()) == 0)
        return;
    if (grid.Dimensions() != 2)
        throw RuntimeError(errors::SubscriptOutOfRange, "The picture is not a two-dimensional grid of pixels.");
    if (StartsAfterZero(grid, 1) || StartsAfterZero(grid, 2))
        throw RuntimeError(errors::SubscriptOutOfRange, "The picture's grid does not start at pixel (0, 0).");
}

void PaintPicture(ui::PictureBox& picture, const PixelGrid& grid)
{
    CheckPaintable(grid);
    // This return also covers the empty one-dimensional grid that CheckPaintable lets pass, which
    // has no second upper bound to ask for below.
    if (SafeArrayElementCount(grid.array()) == 0)
        return;
    const int16_t columns = PaintBound(grid.UpperBound(1), picture.ScaleWidth());
    for (int16_t x = 0; x <= columns; x = Increment(x)) {
        const int16_t rows = PaintBound(grid.UpperBound(2), picture.ScaleHeight());
        for (int16_t y = 0; y <= rows; y = Increment(y))
            picture.PSet(x, y, grid.At(x, y));
    }
}

} // namespace varnel
