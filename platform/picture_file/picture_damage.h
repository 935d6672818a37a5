#pragma once

#include <QString>

#include <optional>

class QIODevice;

namespace varnel::picture_file {

// Why a bitmap, GIF or PNG file is incomplete or damaged, read from its structure before it is
// decoded: Qt's readers of bitmaps and GIFs fill in what is missing without a word, and its PNG
// reader says only "Unable to read image data" while libpng writes to stderr. Other formats, and
// files whose structure holds together, give nothing. Leaves the device where it was.
std::optional<QString> FindDamage(QIODevice& file);

} // namespace varnel::picture_file
