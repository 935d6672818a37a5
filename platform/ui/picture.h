#pragma once

#include <memory>
#include <string>

class QImage;

namespace varnel::ui {

// A picture from the platform's picture loader, to show in a picture area. Copies share
// the same pixels, which nothing changes.
class Picture {
public:
    Picture(); // no picture
    bool IsEmpty() const { return image_ == nullptr; }
    int Width() const;  // pixels; 0 without a picture
    int Height() const;

private:
    friend class PictureBox;
    friend Picture LoadPicture(const std::string& fileName);
    explicit Picture(std::shared_ptr<const QImage> image);

    std::shared_ptr<const QImage> image_;
};

// Reads a BMP, PNG, JPEG or GIF file; "" gives no picture, as on the platform. A file that
// cannot be read throws RuntimeError (errors::FileNotFound or errors::InvalidPicture) whose
// description names the file and the reason. Pictures over 32766 pixels in either
// direction, or whose pixels would need more than 256 MB, are refused from their header,
// before anything is decoded.
Picture LoadPicture(const std::string& fileName);

} // namespace varnel::ui
