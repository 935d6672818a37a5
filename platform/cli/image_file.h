#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFile;

namespace varnel::cli {

// The pixels of an image file as colour values (red in the low byte, then green and blue,
// the top byte 0), row by row from the top-left.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> colours; // width * height

    int32_t At(int32_t x, int32_t y) const { return colours[static_cast<size_t>(y) * width + x]; }
};

// A picture file opened and read as the host opens and reads one (picture_file): by the
// bytes of its name, any format the platform reads, told by the file's content, refused
// when it is incomplete or damaged. Opened first and read later, once the caller knows how
// much of it is kept, as the host keeps only what its picture area shows. Both throw
// RuntimeError with the host's number and the message "FILE: REASON", the reason in the
// host's words.
class ImageFile {
public:
    explicit ImageFile(const std::string& fileName); // missing, unreadable or a folder: throws
    ImageFile(ImageFile&&) noexcept;
    ~ImageFile();

    // The top-left part within width x height, transparency dropped; once only.
    Bitmap Read(int32_t width = INT32_MAX, int32_t height = INT32_MAX);

private:
    std::string fileName_;
    std::unique_ptr<QFile> file_;
};

// In the format that the name's extension chooses, among those the platform writes (PNG
// when the name has none), encoded whole before the file is touched and then written as
// WriteWholeFile writes: the file is the old one or the complete new one. Throws
// RuntimeError naming the file and the reason: errors::InvalidPicture for a format it
// cannot write (listing those it can), else WriteWholeFile's.
void WriteImageFile(const std::string& fileName, const Bitmap& bitmap);

} // namespace varnel::cli
