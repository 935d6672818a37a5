#include "pixel_transfer/pixel_transfer.h"

#include "runtime/numeric.h"
#include "runtime/runtime_error.h"
#include "ui/picture_box.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace varnel {
namespace {

constexpr int16_t kLastCounterValue = std::numeric_limits<int16_t>::max();

// The loop bound for one direction: the grid's upper bound, but no further than the
// area's last pixel, since writes beyond it change nothing.
int16_t PaintBound(int32_t upperBound, float scaleSize)
{
    return ToInt16(std::clamp(upperBound, -1, std::max(RoundToInt32(scaleSize) - 1, -1)));
}

// Visits the cells 0..columns x 0..rows row by row, with the outcome of the loops it stands
// for: column by column, a 16-bit counter each, the row bound taken at the first column.
// Each cell is visited once and no visit fails, so the order cannot be seen; what can is
// where a counter overflows. A row bound of 32767 overflows at the end of the first column,
// a column bound of 32767 after the last. visitRow(y, lastX) visits (0, y) to (lastX, y).
template <typename RowBound, typename VisitRow>
void VisitRowByRow(int16_t columns, RowBound rowBound, VisitRow visitRow)
{
    if (columns < 0)
        return;
    const int16_t rows = rowBound();
    if (rows == kLastCounterValue) {
        for (int y = 0; y <= rows; ++y)
            visitRow(y, 0);
        Increment(rows); // throws
    }
    for (int y = 0; y <= rows; ++y)
        visitRow(y, columns);
    Increment(columns); // throws past the last counter value
}

} // namespace

void CapturePicture(ui::PictureBox& picture, PixelGrid& pixels)
{
    const int32_t width = RoundToInt32(picture.ScaleWidth());
    const int32_t height = RoundToInt32(picture.ScaleHeight());
    pixels = PixelGrid::Allocate(width, height);
    const ui::PixelReader area = picture.Reader();
    VisitRowByRow(RoundToInt16(picture.ScaleWidth()), [&] { return RoundToInt16(picture.ScaleHeight()); },
                  [&](int y, int lastX) { area.ReadRow(y, lastX, pixels.UncheckedRow(0, y)); });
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
    if (grid.LowerBound(1) > 0 || grid.LowerBound(2) > 0)
        throw RuntimeError(errors::SubscriptOutOfRange, "The picture's grid does not start at pixel (0, 0).");
}

void PaintPicture(ui::PictureBox& picture, const PixelGrid& grid)
{
    CheckPaintable(grid);
    if (SafeArrayElementCount(grid.array()) == 0)
        return;
    // Both bounds stay within the grid and the area, so no cell read fails.
    const int16_t columns = PaintBound(grid.UpperBound(1), picture.ScaleWidth());
    const ui::PixelWriter area = picture.Writer();
    // A shared grid's rows lie far apart, and copying out the few cells the area shows costs
    // less than mapping every row in.
    std::vector<int32_t> scratch(static_cast<size_t>(columns) + 1);
    VisitRowByRow(columns, [&] { return PaintBound(grid.UpperBound(2), picture.ScaleHeight()); },
                  [&](int y, int lastX) { area.WriteRow(y, lastX, grid.ReadRow(0, y, lastX + 1, scratch.data())); });
}

std::string PaintedSize(const ui::PictureBox& picture, const PixelGrid& grid)
{
    if (SafeArrayElementCount(grid.array()) == 0)
        return ui::PixelsInWords(0, 0);
    return ui::PixelsInWords(PaintBound(grid.UpperBound(1), picture.ScaleWidth()) + 1,
                             PaintBound(grid.UpperBound(2), picture.ScaleHeight()) + 1);
}

} // namespace varnel
