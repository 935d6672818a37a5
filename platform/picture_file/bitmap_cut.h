#pragma once

#include "picture_file/picture_extent.h"

#include <QByteArray>

#include <optional>

class QIODevice;

namespace varnel::picture_file {

// A bitmap file of only the top-left part within kept of an uncompressed bitmap (rows of
// 1 to 32 bits a pixel, plain or with bit masks), read row by row: a bottom-up bitmap's top
// rows from the end of the file. Its headers and palette are the file's, sizes changed.
// Nothing when the file is no larger than kept, or its rows are compressed or of a header
// this reader does not cut; the file must hold every row its header announces. Leaves the
// device where it was.
std::optional<QByteArray> CutBitmap(QIODevice& file, PictureExtent kept);

} // namespace varnel::picture_file
