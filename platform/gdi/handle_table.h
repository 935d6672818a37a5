#pragma once

#include "gdi/handles.h"

#include <QFont>
#include <QImage>

#include <cstddef>
#include <unordered_map>
#include <variant>

namespace varnel::gdi {

struct Bitmap {
    QImage image; // Format_RGB32
    int selections = 0;
};

struct Font {
    QFont font;
    int selections = 0;
};

struct DeviceContext {
    QImage* surface = nullptr; // set for a surface context; a memory context draws into its bitmap
    HBITMAP bitmap = 0;
    HFONT font = 0;
    COLORREF background = 0xFFFFFF;
    COLORREF text = 0x000000;
};

using GdiObject = std::variant<Bitmap, Font, DeviceContext>;

// Every live object by handle. Handles are never reused, so a stale handle stays invalid.
class HandleTable {
public:
    static HandleTable& Instance();

    uint32_t Add(GdiObject object);
    void Remove(uint32_t handle);

    template <typename T>
    T* Find(uint32_t handle)
    {
        const auto found = objects_.find(handle);
        return found == objects_.end() ? nullptr : std::get_if<T>(&found->second);
    }

    // Stock objects are shared by every fresh memory context and are never deleted.
    HBITMAP StockBitmap();
    HFONT StockFont();
    bool IsStock(uint32_t handle) const;

    std::size_t LiveCount() const;

private:
    std::unordered_map<uint32_t, GdiObject> objects_;
    uint32_t lastHandle_ = 0;
    HBITMAP stockBitmap_ = 0;
    HFONT stockFont_ = 0;
};

// The image a context draws into, or nullptr for a handle that is no context.
QImage* TargetImage(HDC dc);

} // namespace varnel::gdi
