#include "gdi/gdi.h"

#include "handle_table.h"

#include <QRect>

#include <algorithm>
#include <cstring>

namespace varnel {

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    QImage* to = gdi::TargetImage(dest);
    const QImage* from = gdi::TargetImage(source);
    if (to == nullptr || from == nullptr || rop != SRCCOPY)
        return 0;

    // Clip the source rectangle to the source, move it to the destination, clip it there.
    const QRect wanted(sourceX, sourceY, std::max(width, 0), std::max(height, 0));
    const QPoint offset(x - sourceX, y - sourceY);
    const QRect landing = wanted.intersected(from->rect()).translated(offset).intersected(to->rect());
    if (landing.isEmpty())
        return 1;

    // Within one image the rectangles may overlap: rows go in the order that reads each
    // before it is overwritten, and memmove does the same within a row. The destination's
    // bits first, so that a shared image is detached before the source is read.
    const QRect origin = landing.translated(-offset);
    uchar* toBits = to->bits();
    const uchar* fromBits = from->constBits();
    const auto rowBytes = static_cast<std::size_t>(landing.width()) * sizeof(QRgb);
    const bool downwards = offset.y() > 0;
    for (int i = 0; i < landing.height(); ++i) {
        const int row = downwards ? landing.height() - 1 - i : i;
        std::memmove(toBits + (landing.top() + row) * to->bytesPerLine() + landing.left() * sizeof(QRgb),
                     fromBits + (origin.top() + row) * from->bytesPerLine() + origin.left() * sizeof(QRgb), rowBytes);
    }
    return 1;
}

} // namespace varnel
