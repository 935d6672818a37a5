#pragma once

#include "gdi/handles.h"
#include "ui/control.h"
#include "ui/system_colours.h"

#include <cstdint>

namespace varnel::ui {

class Picture;
class PictureArea;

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

private:
    PictureArea& area() const;
    void FillWithBackground();
};

} // namespace varnel::ui
