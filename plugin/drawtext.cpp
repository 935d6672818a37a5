#include "plugin/drawtext.h"

#include "plugin/basMain.h"
#include "plugin/text_blend.h"

#include "runtime/numeric.h"
#include "runtime/runtime_error.h"
#include "ui/screen.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace varnel {
namespace {

constexpr std::size_t kFaceNameLength = 32;

int32_t MultiplyChecked(int32_t value, int32_t factor)
{
    const int64_t product = int64_t{value} * factor;
    if (product < std::numeric_limits<int32_t>::min() || product > std::numeric_limits<int32_t>::max())
        throw RuntimeError(errors::Overflow, "Overflow");
    return static_cast<int32_t>(product);
}

// The face name field: the name (cut to 31 characters), one NUL, then spaces.
LOGFONTA FontRecord(int32_t height, const std::string& fontname)
{
    LOGFONTA record{};
    record.lfHeight = height;
    std::string face = ToSingleByteCodePage(fontname).substr(0, kFaceNameLength - 1);
    face.push_back('\0');
    face.resize(kFaceNameLength, ' ');
    std::memcpy(record.lfFaceName, face.data(), kFaceNameLength);
    return record;
}

// A memory context compatible with hdc, holding a bitmap of its own and a font from the
// record. It releases them in the routine's order: the context, then the font, then the
// bitmap, so that neither is deleted while the context still holds it.
class TextContext {
public:
    TextContext(HDC hdc, int width, int height, const LOGFONTA& record)
        : dc(CreateCompatibleDC(hdc)), bitmap(CreateCompatibleBitmap(hdc, width, height))
    {
        SelectObject(dc, bitmap);
        font = CreateFontIndirectA(&record);
        SelectObject(dc, font);
    }
    ~TextContext()
    {
        DeleteDC(dc);
        DeleteObject(font);
        DeleteObject(bitmap);
    }
    TextContext(const TextContext&) = delete;
    TextContext& operator=(const TextContext&) = delete;

    const HDC dc;
    const HBITMAP bitmap;
    HFONT font = 0;
};

struct StampPixels {
    PixelArray text;
    PixelArray background;
    PixelArray result;
};

// The routine's pixel arrays, zeroed as new ones would be, but their storage kept from one
// call to the next on the calling thread: fresh arrays of a few hundred kilobytes cost more
// in page faults than reading, blending and writing them back. Storage beyond kKeptBytes
// is let go when the call ends.
class KeptStampPixels {
public:
    explicit KeptStampPixels(std::size_t bytes) : pixels_(std::move(Kept()))
    {
        pixels_.text.assign(bytes, 0);
        pixels_.background.assign(bytes, 0);
    }
    ~KeptStampPixels()
    {
        if (pixels_.text.capacity() <= kKeptBytes)
            Kept() = std::move(pixels_);
    }
    KeptStampPixels(const KeptStampPixels&) = delete;
    KeptStampPixels& operator=(const KeptStampPixels&) = delete;

    StampPixels* operator->() { return &pixels_; }

private:
    static constexpr std::size_t kKeptBytes = 8u << 20;
    static StampPixels& Kept()
    {
        thread_local StampPixels kept;
        return kept;
    }

    StampPixels pixels_;
};

} // namespace

void drawtext(HDC& hdc, std::string& text, int32_t& xpos, int32_t& ypos, COLORREF& color, double& opacity,
              std::string& fontname, int32_t& fontsize)
{
    // 1. Font height
    const double twipsPerPixelY = ui::TwipsPerPixelY();
    const int32_t fontHeight = RoundToInt32(-static_cast<double>(MultiplyChecked(fontsize, 20)) / twipsPerPixelY);

    // 2. Font record
    const LOGFONTA record = FontRecord(fontHeight, fontname);

    // 3. Measuring pass
    const std::string bytes = ToSingleByteCodePage(text);
    const int n = static_cast<int>(std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max()));
    int tabStops[1] = {0};
    DWORD extent = 0;
    { // the measuring objects are released at the end of this block
        const TextContext measuring(hdc, 1, 1, record);
        extent = GetTabbedTextExtentA(measuring.dc, bytes.data(), n, 0, tabStops);
    }

    // 4. Unpacking
    int16_t w = 0;
    int16_t h = 0;
    RtlMoveMemory(&w, &extent, 2);
    RtlMoveMemory(&h, reinterpret_cast<const char*>(&extent) + 2, 2);
    uint8_t colourBytes[4];
    RtlMoveMemory(colourBytes, &color, 4);
    // No pixel array can be sized for a text that measures nothing, or 32768 pixels or more.
    if (w == 0 || h == 0)
        return;
    if (w < 0 || h < 0)
        throw RuntimeError(errors::Overflow, "The text is too large to draw");

    // 5. Vertical adjustment
    ypos = RoundToInt32(ypos - h / 2.0);

    // 6. Rendering pass
    const TextContext rendering(hdc, w, h, record);
    SetBkColor(rendering.dc, 0);
    SetTextColor(rendering.dc, 0xFFFFFF);
    TabbedTextOutA(rendering.dc, 0, 0, bytes.data(), n, 0, tabStops, 0);

    // 7. Read-back
    const std::size_t arrayBytes = 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    KeptStampPixels pixels(arrayBytes);
    BITMAPINFO description = BitmapInfo32(w, h);
    GetDIBits(rendering.dc, rendering.bitmap, 0, h, pixels->text.data(), &description, DIB_PAL_COLORS);
    BitBlt(rendering.dc, 0, 0, w, h, hdc, xpos, ypos, SRCCOPY);
    GetDIBits(rendering.dc, rendering.bitmap, 0, h, pixels->background.data(), &description, DIB_PAL_COLORS);
    pixels->result = pixels->background;

    // 8. Reduction and blend
    const ColourBytes colour{colourBytes[0], colourBytes[1], colourBytes[2]};
    BlendHalfSizeText(pixels->text, pixels->background, pixels->result, w, h, colour, opacity);

    // 9. Write-back; the rendering objects are released as rendering goes out of scope
    SetDIBits(rendering.dc, rendering.bitmap, 0, h, pixels->result.data(), &description, DIB_PAL_COLORS);
    BitBlt(hdc, xpos, ypos, w, h, rendering.dc, 0, 0, SRCCOPY);
}

void drawtext(HDC hdc, const StampLine& line)
{
    std::string text(line.text);
    int32_t xpos = line.xpos;
    int32_t ypos = line.ypos;
    COLORREF color = line.color;
    double opacity = line.opacity;
    std::string fontname(line.fontname);
    int32_t fontsize = line.fontsize;
    drawtext(hdc, text, xpos, ypos, color, opacity, fontname, fontsize);
}

} // namespace varnel
