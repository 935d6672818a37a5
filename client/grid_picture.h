#pragma once

#include "broker/pixel_grid.h"
#include "cli/image_file.h"

namespace varnel::client {

// The host's grid has bounds 0..W and 0..H for a picture of W x H pixels: one filler
// column and row more, which the picture leaves out. A grid holds a picture when it has
// two dimensions whose lower bounds are at most 0 and whose upper bounds are at least 1.
// Otherwise these throw Failure(NoPicture) saying what the grid lacks.
void CheckHoldsPicture(const PixelGrid& grid);

// The W x H picture of the grid.
cli::Bitmap PictureOfGrid(const PixelGrid& grid);

// Overwrites the grid's picture from its top-left corner with bitmap, as far as both reach;
// the rest of the grid, fillers included, keeps its values.
void PlaceOnGrid(PixelGrid& grid, const cli::Bitmap& bitmap);

} // namespace varnel::client
