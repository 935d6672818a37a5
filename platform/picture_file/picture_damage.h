#pragma once

#include <QString>

#include <optional>

class QIODevice;

namespace varnel::picture_file {

// Why a bitmap or GIF file is incomplete or damaged, read from its structure before it is decoded:
// Qt's readers of these formats fill in what is missing without a word. Other formats, and
// files whose structure holds together, give nothing. Leaves the device where it was.
std::optional<QString> FindDamage(QIODevice& file);

} // namespace varnel::picture_file
