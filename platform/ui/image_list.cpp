/*
 * Loads images of one fixed size and hands out copies in which the mask colour has become
 * transparent. Add checks the size and stores the image with its mask pixels still in place.
 * Masked applies whatever mask colour is set when it is called, which is why the colour may change
 * after images were added.
 */
#include "ui/image_list.h"

#include "runtime/runtime_error.h"
#include "ui/colour_value.h"

#include <QImage>
#include <QImageReader>

#include <vector>

namespace varnel::ui {
namespace {

constexpr int kSide = 32;

} // namespace

struct ImageList::Images {
    std::vector<QImage> images;
};

ImageList::ImageList() : images_(std::make_unique<Images>()) {}

// Defaulted here, where Images is complete, because unique_ptr needs the full type to delete it.
ImageList::~ImageList() = default;

int ImageList::Add(const std::string& fileOrResource)
{
    const QString name = QString::fromStdString(fileOrResource);
    QImageReader reader(name);
    const QImage image = reader.read();
    if (image.isNull())
        throw RuntimeError(errors::InvalidPicture,
                           QStringLiteral("Cannot load the image '%1': %2").arg(name, reader.errorString()).toStdString());
    if (image.width() != kSide || image.height() != kSide)
        throw RuntimeError(errors::InvalidPicture, QStringLiteral("The image '%1' is %2 x %3 pixels; the image list "
                                                                  "holds images of 32 x 32")
                                                       .arg(name)
                                                       .arg(image.width())
                                                       .arg(image.height())
                                                       .toStdString());
    // Masked casts scan lines to QRgb, so each stored image must have 32 bits per pixel with an
    // alpha channel.
    images_->images.push_back(image.convertToFormat(QImage::Format_ARGB32));
    // The count after the append is the new image's index from 1: the first image returns 1.
    return Count();
}

int ImageList::Count() const { return static_cast<int>(images_->images.size()); }

QImage ImageList::Masked(int index) const
{
    if (index < 1 || index > Count())
        throw RuntimeError(errors::SubscriptOutOfRange,
                           "The image list has no image " + std::to_string(index));
    // This copy shares its pixels with the stored image until scanLine detaches it, so the stored
    // one keeps its colours.
    QImage image = images_->images[static_cast<size_t>(index - 1)];
    // Alpha is left out on both sides of the comparison, so only the colour decides.
    const QRgb mask = ToRgb32(maskColor_) & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & RGB_MASK) == mask)
                row[x] = 0;
    }
    return image;
}

} // namespace varnel::ui
