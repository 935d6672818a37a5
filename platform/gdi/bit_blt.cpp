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

    // A copy first, so that a context copying onto itself reads only what was there before.
    const QImage pixels = from->copy(landing.translated(-offset));
    const auto rowBytes = static_cast<std::size_t>(landing.width()) * sizeof(QRgb);
    for (int row = 0; row < landing.height(); ++row)
        std::memcpy(to->scanLine(landing.top() + row) + landing.left() * sizeof(QRgb), pixels.constScanLine(row),
                    rowBytes);
    return 1;
}

} // namespace varnel
