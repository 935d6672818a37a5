#pragma once

#include "picture_file/image_data.h"
#include "picture_file/picture_extent.h"

#include <QString>

#include <optional>

class QIODevice;

namespace varnel::picture_file {

// Why the chunks of a PNG file do not hold together: the file ends before IEND or inside a
// chunk, does not begin with IHDR, holds no IDAT, or holds a chunk whose length is more
// than PNG allows, whose type is not four letters, or whose data fails its CRC (IEND's
// included). Reads
// every chunk up to IEND and decodes nothing; what follows IEND is no part of the picture.
// The file is at its first chunk, after the signature.
std::optional<QString> FindPngChunkDamage(QIODevice& file);

// What the image data of a PNG whose chunks hold together gives: why it cannot be decoded
// (damage: its IDAT data is not one whole zlib stream, being broken, cut short or followed
// by more data, or it inflates to other than the bytes of the rows that IHDR announces), or,
// when the picture is larger than kept, a PNG of only its part within kept (keptPart: the
// chunks before its image data, its header's size changed, and that part's rows; see
// PngRowCut). It inflates the whole stream, as decoding the whole picture would, keeping no
// more than the kept rows, and stops as soon as the stream holds more than IHDR announces.
// The file is at its first chunk.
ImageData ReadPngImageData(QIODevice& file, PictureExtent kept);

} // namespace varnel::picture_file
