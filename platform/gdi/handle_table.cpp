/*
 * Keeps contexts, bitmaps and fonts in one map keyed by handle and finds the image that a context
 * draws into. A context names its bitmap and font by handle, so TargetImage looks the bitmap up
 * afresh on each call. Stock objects are made on first request and sit in the same map, so the
 * live count subtracts them.
 */
#include "handle_table.h"

#include "font_resolution.h"
#include "gdi/gdi.h"

namespace varnel::gdi {

HandleTable& HandleTable::Instance()
{
    static HandleTable table;
    return table;
}

uint32_t HandleTable::Add(GdiObject object)
{
    // Passes over 0, which means no object, and, once the counter wraps, handles still in use.
    do
        ++lastHandle_;
    while (lastHandle_ == 0 || objects_.contains(lastHandle_));
    objects_.emplace(lastHandle_, std::move(object));
    return lastHandle_;
}

void HandleTable::Remove(uint32_t handle) { objects_.erase(handle); }

HBITMAP HandleTable::StockBitmap()
{
    if (stockBitmap_ == 0) {
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(Qt::black);
        stockBitmap_ = Add(Bitmap{pixel});
    }
    return stockBitmap_;
}

HFONT HandleTable::StockFont()
{
    if (stockFont_ == 0)
        stockFont_ = Add(Font{DefaultFont()});
    return stockFont_;
}

bool HandleTable::IsStock(uint32_t handle) const
{
    return handle != 0 && (handle == stockBitmap_ || handle == stockFont_);
}

std::size_t HandleTable::LiveCount() const
{
    return objects_.size() - (stockBitmap_ != 0) - (stockFont_ != 0);
}

QImage* TargetImage(HDC dc)
{
    HandleTable& table = HandleTable::Instance();
    DeviceContext* context = table.Find<DeviceContext>(dc);
    if (context == nullptr)
        return nullptr;
    if (context->surface != nullptr)
        return context->surface;
    Bitmap* bitmap = table.Find<Bitmap>(context->bitmap);
    return bitmap == nullptr ? nullptr : &bitmap->image;
}

std::size_t LiveObjectCount() { return HandleTable::Instance().LiveCount(); }

} // namespace varnel::gdi
