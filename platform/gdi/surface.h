#pragma once

#include "gdi/handles.h"

class QImage;

namespace varnel::gdi {

// A device context that draws straight into image (Format_RGB32), for the picture area
// of platform/ui. The image must outlive the context; DetachSurface ends it. Drawing
// through it lands in the same pixels that the picture area shows and reads back.
HDC AttachSurface(QImage& image);
void DetachSurface(HDC dc);

} // namespace varnel::gdi
