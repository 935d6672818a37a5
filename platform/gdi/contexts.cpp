/*
 * Creates and ends drawing contexts and exchanges the bitmap or font selected into them. Contexts,
 * bitmaps and fonts live in one shared HandleTable, and the selections count of a bitmap or font
 * follows how many contexts hold it. A context made by CreateCompatibleDC starts with the stock
 * bitmap and font; one made by AttachSurface draws into an outside image instead. Its surface
 * pointer tells the two kinds apart and decides whether DeleteDC or DetachSurface may end it.
 */
#include "gdi/gdi.h"
#include "gdi/surface.h"

#include "handle_table.h"

namespace varnel {
namespace {

using gdi::Bitmap;
using gdi::DeviceContext;
using gdi::Font;
using gdi::HandleTable;

void Deselect(HandleTable& table, const DeviceContext& context)
{
    if (Bitmap* bitmap = table.Find<Bitmap>(context.bitmap))
        --bitmap->selections;
    if (Font* font = table.Find<Font>(context.font))
        --font->selections;
}

// Swaps object into the context's slot and returns what the slot held.
template <typename T>
HGDIOBJ Swap(HandleTable& table, uint32_t& slot, uint32_t object, T& selected)
{
    // Selecting the font already in the slot lowers its count and raises it again, leaving it
    // unchanged.
    const uint32_t previous = slot;
    if (T* displaced = table.Find<T>(previous))
        --displaced->selections;
    ++selected.selections;
    slot = object;
    return previous;
}

} // namespace

HDC CreateCompatibleDC(HDC dc)
{
    HandleTable& table = HandleTable::Instance();
    // A nonzero dc must be live, but nothing is copied from it.
    if (dc != 0 && table.Find<DeviceContext>(dc) == nullptr)
        return 0;
    DeviceContext context;
    context.bitmap = table.StockBitmap();
    context.font = table.StockFont();
    ++table.Find<Bitmap>(context.bitmap)->selections;
    ++table.Find<Font>(context.font)->selections;
    return table.Add(context);
}

BOOL DeleteDC(HDC dc)
{
    HandleTable& table = HandleTable::Instance();
    const DeviceContext* context = table.Find<DeviceContext>(dc);
    if (context == nullptr || context->surface != nullptr)
        return 0;
    // Done before Remove, while the table still holds the context being read.
    Deselect(table, *context);
    table.Remove(dc);
    return 1;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    HandleTable& table = HandleTable::Instance();
    DeviceContext* context = table.Find<DeviceContext>(dc);
    if (context == nullptr)
        return 0;
    if (Font* font = table.Find<Font>(object))
        return Swap(table, context->font, object, *font);
    Bitmap* bitmap = table.Find<Bitmap>(object);
    if (bitmap == nullptr || context->surface != nullptr)
        return 0;
    // Tested before the count, which this context's own selection has already raised; otherwise
    // reselecting the same bitmap would be refused.
    if (object == context->bitmap)
        return object;
    // Like the platform's, a bitmap of one's own can be selected into one context at a time.
    if (bitmap->selections > 0 && !table.IsStock(object))
        return 0;
    return Swap(table, context->bitmap, object, *bitmap);
}

namespace gdi {

// Only the image's address is kept, so the image must outlive the context.
HDC AttachSurface(QImage& image)
{
    if (image.format() != QImage::Format_RGB32)
        return 0;
    HandleTable& table = HandleTable::Instance();
    DeviceContext context;
    context.surface = &image;
    context.font = table.StockFont();
    ++table.Find<Font>(context.font)->selections;
    return table.Add(context);
}

void DetachSurface(HDC dc)
{
    HandleTable& table = HandleTable::Instance();
    const DeviceContext* context = table.Find<DeviceContext>(dc);
    if (context == nullptr || context->surface == nullptr)
        return;
    Deselect(table, *context);
    table.Remove(dc);
}

} // namespace gdi
} // namespace varnel
