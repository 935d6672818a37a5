/*
 * Copies pixels between the host's grid and a bitmap, row by row and without the fillers, once
 * CheckHoldsPicture has made sure of at least one pixel.
 */
#include "client/grid_picture.h"

#include "client/failure.h"

#include <algorithm>

namespace varnel::client {

void CheckHoldsPicture(const Grid& grid)
{
    if (grid.Width() == 0 && grid.Height() == 0)
        throw Failure(ExitCode::NoPicture, "Varnel has no picture yet: its grid is empty");
    // A 1 x 5 grid has cells but only fillers, so its picture is 0 pixels wide.
    if (grid.PictureWidth() < 1 || grid.PictureHeight() < 1)
        throw Failure(ExitCode::NoPicture, "Varnel has no picture yet: its grid holds no pixel");
}

cli::Bitmap PictureOfGrid(const Grid& grid)
{
    CheckHoldsPicture(grid);
    cli::Bitmap bitmap{grid.PictureWidth(), grid.PictureHeight(), {}};
    bitmap.colours.reserve(static_cast<size_t>(bitmap.width) * bitmap.height);
    for (int32_t y = 0; y < bitmap.height; ++y) {
        const auto row = grid.Row(y).first(static_cast<size_t>(bitmap.width));
        bitmap.colours.insert(bitmap.colours.end(), row.begin(), row.end());
    }
    return bitmap;
}

void PlaceOnGrid(Grid& grid, const cli::Bitmap& bitmap)
{
    CheckHoldsPicture(grid);
    const int32_t width = std::min(bitmap.width, grid.PictureWidth());
    const int32_t height = std::min(bitmap.height, grid.PictureHeight());
    // Source rows lie bitmap.width apart even when fewer pixels are copied: with 800 pixels onto
    // 618, row 2 starts at 1600 and its last 182 are skipped.
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(bitmap.colours.begin() + static_cast<ptrdiff_t>(y) * bitmap.width, width, grid.Row(y).begin());
}

} // namespace varnel::client
