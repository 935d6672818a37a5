/*
 * Copies pixels between the host's grid and a bitmap, in either direction. Both copies run
 * CheckHoldsPicture first, and its bounds are what keep their loops inside the grid.
 */
#include "client/grid_picture.h"

#include "client/failure.h"


#include <algorithm>

namespace varnel::client {
namespace {

[[noreturn]] void NoPicture(const std::string& what)
{
    throw Failure(ExitCode::NoPicture, "Varnel has no picture yet: " + what);
}

} // namespace

void CheckHoldsPicture(const PixelGrid& grid)
{
    // The order matters: the bounds of dimension 2 are asked for only once there are two
    // dimensions.
    if (!grid.HasStorage())
        NoPicture("its grid is empty");
    if (grid.Dimensions() != 2)
        NoPicture("its grid has " + std::to_string(grid.Dimensions()) + " dimensions instead of 2");
    if (grid.LowerBound(1) > 0 || grid.LowerBound(2) > 0)
        NoPicture("its grid does not start at pixel (0, 0)");
    if (grid.UpperBound(1) < 1 || grid.UpperBound(2) < 1)
        NoPicture("its grid holds no pixel");
}

cli::Bitmap PictureOfGrid(const PixelGrid& grid)
{
    CheckHoldsPicture(grid);
    cli::Bitmap bitmap{grid.UpperBound(1), grid.UpperBound(2), {}};
    // Widened before multiplying, so that a large picture does not overflow 32 bits.
    bitmap.colours.reserve(static_cast<size_t>(bitmap.width) * bitmap.height);
    // Bounds 0..618 and 0..449 give 618 x 449 pixels; column 618 and row 449 are never read.
    for (int32_t y = 0; y < bitmap.height; ++y)
        for (int32_t x = 0; x < bitmap.width; ++x)
            bitmap.colours.push_back(grid.At(x, y));
    return bitmap;
}

void PlaceOnGrid(PixelGrid& grid, const cli::Bitmap& bitmap)
{
    CheckHoldsPicture(grid);
    // An 800 x 100 bitmap on that grid overwrites 618 x 100 pixels.
    const int32_t width = std::min(bitmap.width, grid.UpperBound(1));
    const int32_t height = std::min(bitmap.height, grid.UpperBound(2));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            grid.Set(x, y, bitmap.At(x, y));
}

} // namespace varnel::client
