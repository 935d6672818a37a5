#pragma once

#include <QByteArray>

#include <optional>
#include <span>

namespace varnel::picture_file {

// What a PNG's IHDR tells of the layout of its rows.
struct PngHeader {
    qint64 width, height, bitsPerPixel;
    bool interlaced;
};

// Nothing for a header that no decoder accepts: of another length, colour type, depth or
// interlace method than PNG has.
std::optional<PngHeader> ReadPngHeader(const QByteArray& ihdr);

// Where the pixels of a pass lie: at (x + i * dx, y + j * dy).
struct PngPass {
    qint64 x, y, dx, dy;
    qint64 Columns(qint64 width) const { return Along(width, x, dx); }
    qint64 Rows(qint64 height) const { return Along(height, y, dy); }

private:
    static qint64 Along(qint64 size, qint64 start, qint64 step) { return size > start ? (size - start + step - 1) / step : 0; }
};

// The one pass of a picture that is not interlaced, or the seven of one that is.
std::span<const PngPass> PngPasses(const PngHeader& header);

// The bytes of a filtered row of pixels: its filter byte and its pixels; none without pixels.
qint64 PngRowBytes(qint64 pixels, qint64 bitsPerPixel);

} // namespace varnel::picture_file
