#include "gdi/gdi.h"

#include "handle_table.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace varnel {
namespace {

constexpr int kBytesPerPixel = 4;

// The bitmap whose rows a transfer moves, once the call has passed every check: a live
// context, a live bitmap, a colour-use flag the platform knows, and a description of
// 32-bit bottom-up BI_RGB rows of the bitmap's own size.
QImage* TransferTarget(HDC dc, HBITMAP bitmap, const BITMAPINFO* info, UINT usage)
{
    gdi::HandleTable& table = gdi::HandleTable::Instance();
    gdi::Bitmap* target = table.Find<gdi::Bitmap>(bitmap);
    if (table.Find<gdi::DeviceContext>(dc) == nullptr || target == nullptr || info == nullptr)
        return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const bool supported = (usage == DIB_RGB_COLORS || usage == DIB_PAL_COLORS) &&
                           header.biSize >= sizeof(BITMAPINFOHEADER) && header.biPlanes == 1 &&
                           header.biBitCount == 32 && header.biCompression == BI_RGB &&
                           header.biWidth == target->image.width() && header.biHeight == target->image.height();
    return supported ? &target->image : nullptr;
}

// Rows start to start + lines - 1, counted from the bottom, clipped to the bitmap.
int RowsToMove(const QImage& image, UINT start, UINT lines)
{
    const auto height = static_cast<UINT>(image.height());
    return start >= height ? 0 : static_cast<int>(std::min(lines, height - start));
}

// Scan line of the image for the bottom-up row counted from start.
int ImageRow(const QImage& image, UINT start, int row)
{
    return image.height() - 1 - static_cast<int>(start) - row;
}

} // namespace

// A row of the bitmap (Format_RGB32, 0xFFRRGGBB) is a row of the DIB (blue, green, red,
// unused) but for the fourth byte, which the DIB leaves 0 and the bitmap keeps 0xFF.
static_assert(std::endian::native == std::endian::little, "the rows are moved as 32-bit words");
constexpr uint32_t kColourBytes = 0x00FFFFFFu;
constexpr uint32_t kOpaque = 0xFF000000u;

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage)
{
    const QImage* image = TransferTarget(dc, bitmap, info, usage);
    if (image == nullptr || bits == nullptr)
        return 0;
    const int rows = RowsToMove(*image, start, lines);
    const int width = image->width();
    auto* out = static_cast<BYTE*>(bits);
    for (int row = 0; row < rows; ++row, out += kBytesPerPixel * width) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(image->constScanLine(ImageRow(*image, start, row)));
        for (int x = 0; x < width; ++x) {
            const uint32_t word = pixels[x] & kColourBytes;
            std::memcpy(out + kBytesPerPixel * x, &word, kBytesPerPixel); // the caller's rows need not be aligned
        }
    }
    return rows;
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage)
{
    QImage* image = TransferTarget(dc, bitmap, info, usage);
    if (image == nullptr || bits == nullptr)
        return 0;
    const int rows = RowsToMove(*image, start, lines);
    const int width = image->width();
    const auto* in = static_cast<const BYTE*>(bits);
    for (int row = 0; row < rows; ++row, in += kBytesPerPixel * width) {
        auto* pixels = reinterpret_cast<uint32_t*>(image->scanLine(ImageRow(*image, start, row)));
        for (int x = 0; x < width; ++x) {
            uint32_t word = 0;
            std::memcpy(&word, in + kBytesPerPixel * x, kBytesPerPixel);
            pixels[x] = word | kOpaque;
        }
    }
    return rows;
}

} // namespace varnel
