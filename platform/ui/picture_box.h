#pragma once

#include "gdi/handles.h"
#include "ui/colour_value.h"
#include "ui/control.h"
#include "ui/system_colours.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnel::ui {

class Picture;
class PictureArea;

// Where a picture area's pixels lie, for loops over many of them: row y starts stride pixels
// after row y - 1, and At is null outside the drawing area.
template <typename Pixel>
struct PixelRows {
    Pixel* bits;
    int width;
    int height;
    std::ptrdiff_t stride;

    Pixel* At(int x, int y) const
    {
        const bool inside = static_cast<unsigned>(x) < static_cast<unsigned>(width) &&
                            static_cast<unsigned>(y) < static_cast<unsigned>(height);
        return inside ? bits + y * stride + x : nullptr;
    }
};

// How many of the pixels (0, y) to (lastX, y) lie inside the drawing area: they come first.
template <typename Pixel>
int InsideOfRow(const PixelRows<Pixel>& rows, int y, int lastX)
{
    if (static_cast<unsigned>(y) >= static_cast<unsigned>(rows.height) || lastX < 0)
        return 0;
    return lastX < rows.width ? lastX + 1 : rows.width;
}

// Point at whole coordinates, with the image's bits had once, so that a read is a bounds
// test and a load. Valid while the caller runs without yielding and draws on the area by no
// other way.
class PixelReader {
public:
    int32_t Point(int x, int y) const
    {
        const uint32_t* pixel = rows_.At(x, y);
        return pixel ? ToColourValue(*pixel) : -1;
    }

    // Point(0, y) to Point(lastX, y) into cells[0..lastX], in one pass that the compiler can
    // vectorise, since a whole grid is read at a click.
    void ReadRow(int y, int lastX, int32_t* cells) const
    {
        const int inside = InsideOfRow(rows_, y, lastX);
        if (inside > 0) {
            const uint32_t* row = rows_.At(0, y);
            for (int x = 0; x < inside; ++x)
                cells[x] = ToColourValue(row[x]);
        }
        for (int x = inside; x <= lastX; ++x)
            cells[x] = -1;
    }

private:
    friend class PictureBox;
    explicit PixelReader(PixelRows<const uint32_t> rows) : rows_(rows) {}
    PixelRows<const uint32_t> rows_;
};

// PSet at whole coordinates, with the image's bits had once, so that a write is a bounds
// test and a store; the area repaints later, as after PSet. Valid while the caller runs
// without yielding and draws on the area by no other way.
class PixelWriter {
public:
    void PSet(int x, int y, int32_t colour) const
    {
        if (uint32_t* pixel = rows_.At(x, y))
            *pixel = ToRgb32(colour);
    }

    // PSet(x, y, cells[x]) for x from 0 to lastX, in one pass that the compiler can vectorise.
    void WriteRow(int y, int lastX, const int32_t* cells) const
    {
        const int inside = InsideOfRow(rows_, y, lastX);
        if (inside > 0) {
            uint32_t* row = rows_.At(0, y);
            for (int x = 0; x < inside; ++x)
                row[x] = ToRgb32(cells[x]);
        }
    }

private:
    friend class PictureBox;
    explicit PixelWriter(PixelRows<uint32_t> rows) : rows_(rows) {}
    PixelRows<uint32_t> rows_;
};

// The picture area. Its scale unit is the pixel and its drawing area is the whole control.
// It keeps a persistent backing image of that size, which pixel reads and writes, drawing
// through its device context and SetPicture all work on, and from which the control
// repaints. Coordinates are absolute pixels; a coordinate becomes a pixel by rounding to
// the nearest whole number, halves to even (1.5 -> 2, 2.5 -> 2, -0.5 -> 0).
class PictureBox : public Control {
public:
    PictureBox(Form& form, int left, int top, int width, int height);
    ~PictureBox();

    // The drawing area's size in pixels.
    float ScaleWidth() const;
    float ScaleHeight() const;

    // The colour value (0x00BBGGRR) at (x, y); -1 outside the drawing area, which is no error.
    int32_t Point(float x, float y) const;
    // Draws the low three bytes of colour at (x, y), so -1 draws white; a point outside the
    // drawing area changes nothing. Repaints later, from the event loop, never per call.
    void PSet(float x, float y, int32_t colour);

    // Point and PSet for loops over many pixels; see PixelReader and PixelWriter.
    PixelReader Reader() const;
    PixelWriter Writer();

    // A device context that draws into the backing image. It is made on first use, stays
    // the same for the life of the control, and is released with it. The control repaints
    // after the handler that asked for it has drawn.
    HDC hDC();

    // Shows picture from the top-left corner, unscaled, with the background colour where it
    // does not reach; no picture clears the area. Later drawing paints over it.
    void SetPicture(const Picture& picture);

    // The system's window colours, which both programs keep: the background, which the area
    // starts with and SetPicture fills with, and the foreground.
    int32_t BackColor() const { return kWindowBackground; }
    int32_t ForeColor() const { return kWindowText; }

    // What a screen reader says of the area after its name "Picture": which picture it
    // shows. Every call is announced, also one in the words it had, since the area may show
    // another picture under the same words.
    void SetDescription(const std::string& description);

private:
    PictureArea& area() const;
    void FillWithBackground();
};

// A size as a description says it: "618 x 449 pixels".
std::string PixelsInWords(int width, int height);

} // namespace varnel::ui
