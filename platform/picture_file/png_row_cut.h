#pragma once

#include "picture_file/picture_extent.h"

#include <QByteArray>

#include <cstddef>

namespace varnel::picture_file {

// Keeps, of a PNG's inflated image data, the filtered rows of its top-left part within kept,
// each cut to the bytes of that part's pixels: a filter refers only to the pixels left of and
// above the one it predicts, so the cut rows are those of a smaller PNG, its filters intact;
// an interlaced picture is cut pass by pass, since a pass of the smaller picture is the
// top-left part of the same pass of the larger. Rows past the part are not kept.
class PngRowCut {
public:
    // ihdr: the data of the IHDR chunk, one that Holds checked.
    PngRowCut(const QByteArray& ihdr, PictureExtent kept);

    // Whether ihdr is a header this cut reads, of a picture larger than kept.
    static bool Cuts(const QByteArray& ihdr, PictureExtent kept);

    // The next bytes of the inflated image data.
    void Take(const unsigned char* data, size_t size);

    // The IHDR data of the smaller picture, and its filtered rows.
    const QByteArray& Header() const { return header_; }
    const QByteArray& Rows() const { return rows_; }

private:
    struct Pass {
        qint64 rowBytes, rows, keptRowBytes, keptRows; // filter byte included
    };
    bool NextRow();

    Pass passes_[7]{};
    int passCount_ = 0, pass_ = 0;
    qint64 row_ = 0, at_ = 0; // within the pass, within the row
    QByteArray header_, rows_;
};

} // namespace varnel::picture_file
