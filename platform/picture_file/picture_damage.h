#pragma once

#include "picture_file/image_data.h"
#include "picture_file/picture_extent.h"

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

// What the image data of a file that FindDamage passed gives: why it cannot be decoded, for a
// PNG (ReadPngImageData: a zlib stream that is broken, cut short or followed by more data,
// or rows of another length than its header announces, and for a GIF too large to decode
// whole, ReadGifImageData, and a JPEG of many scans, ReadJpegImageData), and, for a bitmap,
// PNG, GIF or JPEG of many scans larger than kept, a file of the same format holding only
// the part within kept (CutBitmap, ReadPngImageData, ReadGifImageData, ReadJpegImageData),
// which decodes to the pixels the whole file has there. A PNG's whole
// stream is inflated and a GIF's first image decoded, keeping only the kept part. Leaves
// the device where it was.
ImageData ReadImageData(QIODevice& file, PictureExtent kept);

} // namespace varnel::picture_file
