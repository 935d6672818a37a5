#include "ui/picture.h"

#include "runtime/runtime_error.h"
#include "ui/decoder_warnings.h"
#include "ui/picture_damage.h"
#include "ui/picture_file.h"

#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>

namespace varnel::ui {
namespace {

constexpr int kAllocationLimitMegabytes = 256;
constexpr qint64 kBytesPerPixel = 4;

// The part the reader will decode: only what is kept, where the format can decode a region.
QRect DecodedPart(QImageReader& reader, PictureExtent kept)
{
    const QRect whole(QPoint(0, 0), reader.size());
    if (!reader.supportsOption(QImageIOHandler::ClipRect))
        return whole;
    return whole.intersected(QRect(0, 0, kept.width, kept.height));
}

void RefuseOversized(const std::string& fileName, const QSize& size)
{
    if (qint64(size.width()) * size.height() * kBytesPerPixel <= qint64(kAllocationLimitMegabytes) * 1024 * 1024)
        return;
    RefusePicture(errors::InvalidPicture, fileName,
                  QStringLiteral("it is %1 x %2 pixels, more than %3 MB of pixels")
                      .arg(size.width())
                      .arg(size.height())
                      .arg(kAllocationLimitMegabytes));
}

QImage Decode(const std::string& fileName, QImageReader& reader)
{
    const QByteArray format = reader.format(); // the reader forgets it once it has read
    const DecoderWarnings warnings;
    QImage image = reader.read();
    if (image.isNull()) {
        const QString detail = warnings.First().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(warnings.First());
        RefusePicture(errors::InvalidPicture, fileName, reader.errorString() + detail);
    }
    // The JPEG decoder reports damage only as a warning; the PNG decoder fails instead and
    // warns only of what does no harm, such as a colour profile it does not like.
    if (format == "jpeg" && !warnings.First().isEmpty())
        RefusePicture(errors::InvalidPicture, fileName,
                      QStringLiteral("the file is damaged or incomplete (%1)").arg(warnings.First()));
    return image;
}

} // namespace

Picture::Picture() = default;

Picture::Picture(std::shared_ptr<const QImage> image) : image_(std::move(image)) {}

int Picture::Width() const { return image_ ? image_->width() : 0; }
int Picture::Height() const { return image_ ? image_->height() : 0; }

Picture LoadPicture(const std::string& fileName, PictureExtent kept)
{
    if (fileName.empty())
        return Picture();
    const std::unique_ptr<QFile> file = OpenPictureFile(fileName);
    QImageReader::setAllocationLimit(kAllocationLimitMegabytes);
    QImageReader reader(file.get());
    if (reader.size().isValid()) {
        const QRect decoded = DecodedPart(reader, kept);
        RefuseOversized(fileName, decoded.size());
        if (decoded.size() != reader.size())
            reader.setClipRect(decoded);
    } // else the format tells its size only while decoding; the allocation limit holds then
    if (const std::optional<QString> damage = FindDamage(*file))
        RefusePicture(errors::InvalidPicture, fileName, *damage);
    QImage image = Decode(fileName, reader);
    if (image.width() > kept.width || image.height() > kept.height)
        image = image.copy(0, 0, std::min(image.width(), kept.width), std::min(image.height(), kept.height));
    return Picture(std::make_shared<const QImage>(std::move(image)));
}

} // namespace varnel::ui
