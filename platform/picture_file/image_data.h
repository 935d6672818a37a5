#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnel::picture_file {

// What a check of a picture's image data found: why it cannot be decoded, or, for a picture
// larger than the part that is kept, a file of the same format holding only that part.
struct ImageData {
    std::optional<QString> damage;
    std::optional<QByteArray> keptPart;
};

} // namespace varnel::picture_file
