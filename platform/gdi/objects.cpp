/*
 * Creates bitmaps and fonts in the handle table and deletes them from it. A new object starts with
 * a selection count of 0, and DeleteObject removes one only at that count. Refusals return 0 and
 * leave the table as it was.
 */
#include "gdi/gdi.h"

#include "font_resolution.h"
#include "handle_table.h"

namespace varnel {

using gdi::HandleTable;

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    HandleTable& table = HandleTable::Instance();
    if (table.Find<gdi::DeviceContext>(dc) == nullptr || width <= 0 || height <= 0)
        return 0;
    QImage image(width, height, QImage::Format_RGB32);
    // Null when the pixels cannot be allocated.
    if (image.isNull())
        return 0;
    image.fill(Qt::black);
    return table.Add(gdi::Bitmap{image});
}

HFONT CreateFontIndirectA(const LOGFONTA* font)
{
    if (font == nullptr)
        return 0;
    return HandleTable::Instance().Add(gdi::Font{gdi::FontFromRecord(*font)});
}

BOOL DeleteObject(HGDIOBJ object)
{
    HandleTable& table = HandleTable::Instance();
    if (table.IsStock(object))
        return 0;
    // Stays false for contexts and unknown handles.
    bool deletable = false;
    if (const gdi::Bitmap* bitmap = table.Find<gdi::Bitmap>(object))
        deletable = bitmap->selections == 0;
    else if (const gdi::Font* font = table.Find<gdi::Font>(object))
        deletable = font->selections == 0;
    if (!deletable)
        return 0;
    table.Remove(object);
    return 1;
}

} // namespace varnel
