/*
 * Copies the head of a bitmap file, rewrites the sizes in it and appends the kept part of each
 * kept row, so the memory needed follows the kept extent and not the file's. The fixed header
 * fields are first parsed into a layout, which decides whether the file can be cut and where each
 * row lies. Pixels are copied as bytes and not decoded, so the file's own masks and palette still
 * fit them.
 */
#include "picture_file/bitmap_cut.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace varnel::picture_file {
namespace {

constexpr int kInfoHeaderAt = 14, kLeastInfoHeader = 40;
// Headers, masks and palette: a file whose pixels begin further in is left to the decoder.
constexpr qint64 kLongestHead = 64 * 1024;

struct Layout {
    qint64 pixelsAt, width, height, bits;
    bool topDown;
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits make 72 bits, and (72 + 31) /
    // 32 * 4 gives 12 bytes.
    qint64 RowBytes(qint64 pixels) const { return (pixels * bits + 31) / 32 * 4; }
};

std::optional<Layout> Uncompressed(const QByteArray& head)
{
    const auto u32 = [&](int offset) { return qFromLittleEndian<quint32>(head.constData() + offset); };
    // The size is tested first because u32 does no bounds check of its own.
    if (head.size() < kInfoHeaderAt + kLeastInfoHeader || u32(kInfoHeaderAt) < kLeastInfoHeader)
        return std::nullopt;
    const qint64 width = qint32(u32(18)), height = qint32(u32(22));
    const qint64 bits = qFromLittleEndian<quint16>(head.constData() + 28);
    const quint32 compression = u32(30);
    constexpr quint32 kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        return std::nullopt;
    if (width <= 0 || height == 0 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return std::nullopt;
    // The height is already 64 bits wide, so even the lowest 32-bit value has an absolute value
    // here.
    return Layout{u32(10), width, std::llabs(height), bits, height < 0};
}

} // namespace

std::optional<QByteArray> CutBitmap(QIODevice& file, PictureExtent kept)
{
    const qint64 position = file.pos();
    file.seek(0);
    const QByteArray start = file.peek(kInfoHeaderAt + kLeastInfoHeader);
    const std::optional<Layout> layout = Uncompressed(start);
    // Pixels that begin no earlier than the end of the peeked bytes ensure that the size fields
    // patched below lie within cut.
    if (!layout || layout->pixelsAt > kLongestHead || layout->pixelsAt < start.size() ||
        (layout->width <= kept.width && layout->height <= kept.height))
        return std::nullopt;
    const qint64 width = std::min<qint64>(layout->width, kept.width), height = std::min<qint64>(layout->height, kept.height);
    const qint64 rowBytes = layout->RowBytes(layout->width), keptRowBytes = layout->RowBytes(width);
    const qint64 used = (width * layout->bits + 7) / 8; // of a kept row; the rest is padding
    QByteArray cut = file.read(layout->pixelsAt);
    const qint64 size = keptRowBytes * height;
    qToLittleEndian<quint32>(quint32(layout->pixelsAt + size), cut.data() + 2);
    qToLittleEndian<qint32>(qint32(width), cut.data() + 18);
    qToLittleEndian<qint32>(qint32(layout->topDown ? -height : height), cut.data() + 22);
    qToLittleEndian<quint32>(quint32(size), cut.data() + 34);
    // The kept rows are the file's first when it runs from the top, its last when from the bottom.
    const qint64 firstRow = layout->topDown ? 0 : layout->height - height;
    cut.reserve(cut.size() + size);
    // With 200 of 1000 bottom-up rows kept, this copies rows 800 to 999 in file order, so the
    // result is bottom-up too.
    for (qint64 row = firstRow; row < firstRow + height; ++row) {
        file.seek(layout->pixelsAt + row * rowBytes);
        // Ten pixels of 1 bit use 2 bytes, which zeros fill up to the 4 of a padded row.
        cut += file.read(used).leftJustified(keptRowBytes, '\0');
    }
    file.seek(position);
    return cut;
}

} // namespace varnel::picture_file
