#pragma once

#include "gdi/surface.h"

#include <QImage>

namespace varnel::test {

// An image of the given size and fill with a surface context drawing into it.
struct AttachedSurface {
    AttachedSurface(int width, int height, QRgb fill) : image(width, height, QImage::Format_RGB32)
    {
        image.fill(fill);
        dc = gdi::AttachSurface(image);
    }
    ~AttachedSurface() { gdi::DetachSurface(dc); }
    AttachedSurface(const AttachedSurface&) = delete;
    AttachedSurface& operator=(const AttachedSurface&) = delete;

    QImage image;
    HDC dc = 0;
};

} // namespace varnel::test
