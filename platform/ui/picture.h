#pragma once

#include <climits>
#include <memory>
#include <string>

class QImage;

namespace varnel::ui {

// How much of a picture, from its top-left corner, is kept.
struct PictureExtent {
    int width = INT_MAX;
    int height = INT_MAX;
};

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

// Reads a BMP, PNG, JPEG or GIF file, named by the bytes the system holds; "" gives no
// picture, as on the platform. Only the top-left part within kept is kept, and where the
// format can decode a region (JPEG), only that part is decoded. A file that cannot be read,
// or that is incomplete or damaged, throws RuntimeError (errors::FileNotFound,
// PermissionDenied, PathFileAccessError or InvalidPicture) whose description names the
// file and the reason. A picture whose decoded part would need more than 256 MB of pixels
// is refused from its header, before anything is decoded.
Picture LoadPicture(const std::string& fileName, PictureExtent kept = {});

} // namespace varnel::ui
