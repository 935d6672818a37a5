#pragma once

#include "broker/pixel_grid.h"

#include <string>

namespace varnel::ui {
class PictureBox;
}

namespace varnel {

// Reads every pixel of the picture area into a grid with bounds 0..W and 0..H, W and H
// being the area's scale size: one column and one row more than the area has pixels,
// which read -1. The outcome is that of column-by-column loops over 16-bit counters: an
// area of 32767 pixels or more in either direction fails with an overflow once the grid
// has been allocated, leaving what had been read by then.
void CapturePicture(ui::PictureBox& picture, PixelGrid& pixels);

// Whether a grid can be painted: storage, exactly two dimensions, both lower bounds at
// most 0 (or a single empty dimension, which paints nothing). Throws RuntimeError
// (Subscript out of range) saying what is wrong otherwise.
void CheckPaintable(const PixelGrid& grid);

// Paints the grid into the picture area, cell (x, y) onto pixel (x, y), from 0 on
// whatever the lower bounds. A grid that cannot be painted is refused whole, before any
// pixel changes; cells beyond the area's edge are passed over, so no bound, however
// large, ends the loops. Pixels the grid does not reach keep what they showed.
void PaintPicture(ui::PictureBox& picture, const PixelGrid& grid);

// The size of what PaintPicture paints of a paintable grid, from the top-left corner, as
// a description says it: as many columns and rows as the grid has, up to the area's edge.
std::string PaintedSize(const ui::PictureBox& picture, const PixelGrid& grid);

} // namespace varnel
