/*
 * Picks the top-left part of a picture's rows out of inflated data that comes in pieces of any
 * size. The constructor rewrites the header and tabulates, pass by pass, the length and number of
 * the rows and how much of each to keep. Take walks that table, its place carried over between
 * calls, so the pieces must come in stream order.
 */
#include "picture_file/png_row_cut.h"

#include "picture_file/png_header.h"

#include <QtEndian>

#include <algorithm>

namespace varnel::picture_file {

bool PngRowCut::Cuts(const QByteArray& ihdr, PictureExtent kept)
{
    const std::optional<PngHeader> header = ReadPngHeader(ihdr);
    return header && (header->width > kept.width || header->height > kept.height);
}

PngRowCut::PngRowCut(const QByteArray& ihdr, PictureExtent kept) : header_(ihdr)
{
    // Dereferenced unchecked: ihdr must be one that ReadPngHeader accepts, as it is once Cuts has
    // returned true.
    const PngHeader whole = *ReadPngHeader(ihdr);
    const qint64 width = std::min<qint64>(whole.width, kept.width), height = std::min<qint64>(whole.height, kept.height);
    qToBigEndian<quint32>(quint32(width), header_.data());
    qToBigEndian<quint32>(quint32(height), header_.data() + 4);
    for (const PngPass& pass : PngPasses(whole)) {
        const qint64 wholeColumns = pass.Columns(whole.width), keptColumns = pass.Columns(width);
        // A pass without columns has no rows either.
        passes_[passCount_++] = {PngRowBytes(wholeColumns, whole.bitsPerPixel), wholeColumns ? pass.Rows(whole.height) : 0,
                                 PngRowBytes(keptColumns, whole.bitsPerPixel), keptColumns ? pass.Rows(height) : 0};
    }
    NextRow();
}

// Moves past passes whose rows are all read; false once every pass is.
bool PngRowCut::NextRow()
{
    // A loop, since empty passes can follow one another: an interlaced picture of 1 by 1 has rows
    // in its first pass only.
    while (pass_ < passCount_ && row_ >= passes_[pass_].rows) {
        ++pass_;
        row_ = 0;
    }
    return pass_ < passCount_;
}

void PngRowCut::Take(const unsigned char* data, size_t size)
{
    for (qint64 left = qint64(size); left > 0 && pass_ < passCount_;) {
        const Pass& pass = passes_[pass_];
        const qint64 step = std::min(left, pass.rowBytes - at_);
        // With 16-byte rows cut to 7, a piece that starts at byte 4 adds 3 bytes.
        if (row_ < pass.keptRows && at_ < pass.keptRowBytes)
            rows_.append(reinterpret_cast<const char*>(data), std::min(step, pass.keptRowBytes - at_));
        data += step;
        left -= step;
        at_ += step;
        if (at_ == pass.rowBytes) {
            at_ = 0;
            ++row_;
            NextRow();
        }
    }
}

} // namespace varnel::picture_file
