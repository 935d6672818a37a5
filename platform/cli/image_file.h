#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnel::cli {

// The pixels of an image file as colour values (red in the low byte, then green and blue,
// the top byte 0), row by row from the top-left.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> colours; // width * height

    int32_t At(int32_t x, int32_t y) const { return colours[static_cast<size_t>(y) * width + x]; }
};

// Read as the host reads a picture file (picture_file::ReadPicture): by the bytes of its
// name, any format the platform reads, told by the file's content, and refused when it is
// incomplete or damaged. Throws RuntimeError with ReadPicture's number and the message
// "FILE: REASON", the reason in the host's words. Transparency is dropped.
Bitmap ReadImageFile(const std::string& fileName);

// In the format that the name's extension chooses, among those the platform writes (PNG
// when the name has none), encoded whole before the file is touched and then written as
// WriteWholeFile writes: the file is the old one or the complete new one. Throws
// RuntimeError naming the file and the reason: errors::InvalidPicture for a format it
// cannot write (listing those it can), else WriteWholeFile's.
void WriteImageFile(const std::string& fileName, const Bitmap& bitmap);

} // namespace varnel::cli
