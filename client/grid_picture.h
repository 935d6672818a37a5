#pragma once

#include "cli/image_file.h"

#include <varnel/grid.h>

namespace varnel::client {

// The host's grid has W + 1 x H + 1 cells for a picture of W x H pixels: one filler column
// and row more, which the picture leaves out. A grid holds a picture when it has a pixel.
// Otherwise these throw Failure(NoPicture) saying what the grid lacks.
void CheckHoldsPicture(const Grid& grid);

// The W x H picture of the grid.
cli::Bitmap PictureOfGrid(const Grid& grid);

// Overwrites the grid's picture from its top-left corner with bitmap, as far as both reach;
// the rest of the grid, fillers included, keeps its values.
void PlaceOnGrid(Grid& grid, const cli::Bitmap& bitmap);

} // namespace varnel::client
