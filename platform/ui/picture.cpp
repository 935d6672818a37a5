#include "ui/picture.h"

#include "runtime/runtime_error.h"

#include <QImage>
#include <QImageReader>

namespace varnel::ui {
namespace {

constexpr int kMaximumSide = 32766; // the 16-bit loops of the capture and the paint
constexpr int kAllocationLimitMegabytes = 256;
constexpr qint64 kBytesPerPixel = 4;

[[noreturn]] void Refuse(int32_t number, const QString& fileName, const QString& reason)
{
    throw RuntimeError(number, QStringLiteral("Cannot load the picture '%1': %2").arg(fileName, reason).toStdString());
}

void RefuseOversized(const QString& fileName, const QSize& size)
{
    if (!size.isValid())
        return; // the format tells its size only while decoding; the allocation limit holds then
    const QString dimensions = QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height());
    if (size.width() > kMaximumSide || size.height() > kMaximumSide)
        Refuse(errors::InvalidPicture, fileName,
               QStringLiteral("it is %1, more than %2 in one direction").arg(dimensions).arg(kMaximumSide));
    if (qint64(size.width()) * size.height() * kBytesPerPixel > qint64(kAllocationLimitMegabytes) * 1024 * 1024)
        Refuse(errors::InvalidPicture, fileName,
               QStringLiteral("it is %1, more than %2 MB of pixels").arg(dimensions).arg(kAllocationLimitMegabytes));
}

} // namespace

Picture::Picture() = default;

Picture::Picture(std::shared_ptr<const QImage> image) : image_(std::move(image)) {}

int Picture::Width() const { return image_ ? image_->width() : 0; }
int Picture::Height() const { return image_ ? image_->height() : 0; }

Picture LoadPicture(const std::string& fileName)
{
    if (fileName.empty())
        return Picture();
    const QString name = QString::fromStdString(fileName);
    QImageReader::setAllocationLimit(kAllocationLimitMegabytes);
    QImageReader reader(name);
    RefuseOversized(name, reader.size());
    QImage image = reader.read();
    if (image.isNull()) {
        const bool missing = reader.error() == QImageReader::FileNotFoundError;
        Refuse(missing ? errors::FileNotFound : errors::InvalidPicture, name, reader.errorString());
    }
    return Picture(std::make_shared<const QImage>(std::move(image)));
}

} // namespace varnel::ui
