#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QImage;

namespace varnel::ui {

// The images of a toolbar: 32 x 32 pixels each, indexed from 1, with one colour that is
// transparent wherever it appears.
class ImageList {
public:
    ImageList();
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // A colour value (0x00BBGGRR); it applies to every image, whenever it was added.
    void SetMaskColor(int32_t colour) { maskColor_ = colour & 0xFFFFFF; }

    // Loads an image from a file or from a resource (":/..."), returns its index. An image
    // that cannot be read, or is not 32 x 32, throws RuntimeError (errors::InvalidPicture).
    int Add(const std::string& fileOrResource);
    int Count() const;

private:
    friend class Toolbar;

    // Image index with the mask colour made transparent; throws RuntimeError
    // (errors::SubscriptOutOfRange) outside 1..Count().
    QImage Masked(int index) const;

    struct Images;
    std::unique_ptr<Images> images_;
    int32_t maskColor_ = 0xC0C0C0;
};

} // namespace varnel::ui
