#pragma once

#include "picture_file/picture_extent.h"

#include <memory>
#include <string>

class QImage;

namespace varnel::ui {

using picture_file::PictureExtent;

// A picture from the platform's picture loader, to show in a picture area. Copies share
// the same pixels, which nothing changes.
class Picture {
public:
    Picture(); // no picture
    bool IsEmpty() const { return image_ == nullptr; }
    int Width() const;  // pixels kept; 0 without a picture
    int Height() const;

private:
    friend class PictureBox;
    friend Picture LoadPicture(const std::string& fileName, PictureExtent kept);
    explicit Picture(std::shared_ptr<const QImage> image);

    std::shared_ptr<const QImage> image_;
};

// Reads a BMP, PNG, JPEG or GIF file as picture_file::ReadPicture does, keeping the part
// within kept; "" gives no picture, as on the platform. A file that cannot be read, or that
// is incomplete or damaged, throws RuntimeError with ReadPicture's number (errors::FileNotFound,
// PermissionDenied, PathFileAccessError or InvalidPicture) and the description
// "Cannot load the picture 'FILE': REASON".
Picture LoadPicture(const std::string& fileName, PictureExtent kept = {});

} // namespace varnel::ui
