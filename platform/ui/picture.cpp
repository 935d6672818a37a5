/*
 * Loads picture files into shared read-only images, and turns the reader's PictureRefused into a
 * RuntimeError that keeps its number and names the file.
 */
#include "ui/picture.h"

#include "picture_file/picture_file.h"
#include "picture_file/picture_reader.h"
#include "picture_file/picture_refused.h"

#include <QImage>

namespace varnel::ui {

Picture::Picture() = default;

Picture::Picture(std::shared_ptr<const QImage> image) : image_(std::move(image)) {}

int Picture::Width() const { return image_ ? image_->width() : 0; }
int Picture::Height() const { return image_ ? image_->height() : 0; }

Picture LoadPicture(const std::string& fileName, PictureExtent kept)
{
    if (fileName.empty())
        return Picture();
    try {
        // Only PictureRefused is translated below; any other exception passes through unchanged.
        return Picture(std::make_shared<const QImage>(picture_file::ReadPicture(fileName, kept)));
    } catch (const picture_file::PictureRefused& refusal) {
        // Both markers are filled in one call, so a "%2" in the file name stays as text.
        throw RuntimeError(refusal.number(), QStringLiteral("Cannot load the picture '%1': %2")
                                                 .arg(picture_file::DisplayName(fileName), QString::fromStdString(refusal.what()))
                                                 .toStdString());
    }
}

} // namespace varnel::ui
