#pragma once

#include "picture_file/picture_extent.h"

#include <QFile>
#include <QImage>

#include <string>

namespace varnel::picture_file {

// Reads a BMP, PNG, JPEG or GIF file (or another format Qt reads), named by the bytes the
// system holds. Only the top-left part within kept is kept, and where the format allows, only
// that part is decoded: an uncompressed bitmap's rows within it are read and no others, a
// PNG's rows past it are inflated (to check them) but neither kept nor decoded, a GIF's
// first image is decoded here keeping only that part's indices, a baseline JPEG is decoded
// clipped, and a JPEG of many scans (progressive) has its coefficients decoded here keeping
// only that part's blocks in full. Other layouts (run-length bitmaps) are decoded whole by
// Qt and then cut. A file that cannot be read, or that is
// incomplete or damaged, throws PictureRefused (errors::FileNotFound, PermissionDenied,
// PathFileAccessError or InvalidPicture) saying why. A picture whose decoded part would
// need more than 256 MB of pixels is refused from its header, before anything is decoded.
QImage ReadPicture(const std::string& fileName, PictureExtent kept = {});

// The same for a file that OpenPictureFile opened.
QImage ReadPicture(QFile& file, PictureExtent kept = {});

} // namespace varnel::picture_file
