#pragma once

#include <QString>

#include <optional>

class QIODevice;

namespace varnel::picture_file {

// Why a bitmap, GIF or PNG file is incomplete or damaged, read from its structure before it is
// decoded: Qt's readers of bitmaps and GIFs fill in what is missing without a word, and its PNG
// reader says only "Unable to read image data" while libpng writes to stderr. A bitmap is
// checked against the length its header announces; a GIF block by block up to the end of its
// first image; a PNG chunk by chunk up to IEND (FindPngChunkDamage), every chunk's CRC
// included. Other formats, and files whose structure holds together, give nothing. Leaves the
// device where it was.
std::optional<QString> FindDamage(QIODevice& file);

// Why the image data of a file that FindDamage passed cannot be decoded: for a PNG, a zlib
// stream that is broken, cut short or followed by more data, or rows of another length than
// its header announces (FindPngImageDataDamage); other formats give nothing. It inflates the
// whole stream, so it belongs after the picture's size has been found within bounds. Leaves
// the device where it was.
std::optional<QString> FindImageDataDamage(QIODevice& file);

} // namespace varnel::picture_file
