#include "picture_file/picture_reader.h"

#include "picture_file/decoder_warnings.h"
#include "picture_file/picture_damage.h"
#include "picture_file/picture_file.h"
#include "picture_file/picture_refused.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>

namespace varnel::picture_file {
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

void RefuseOversized(const QSize& size)
{
    if (qint64(size.width()) * size.height() * kBytesPerPixel <= qint64(kAllocationLimitMegabytes) * 1024 * 1024)
        return;
    throw PictureRefused(errors::InvalidPicture, QStringLiteral("it is %1 x %2 pixels, more than %3 MB of pixels")
                                                     .arg(size.width())
                                                     .arg(size.height())
                                                     .arg(kAllocationLimitMegabytes));
}

QImage Decode(QImageReader& reader)
{
    const QByteArray format = reader.format(); // the reader forgets it once it has read
    const DecoderWarnings warnings;
    QImage image = reader.read();
    if (image.isNull()) {
        const QString detail = warnings.First().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(warnings.First());
        throw PictureRefused(errors::InvalidPicture, reader.errorString() + detail);
    }
    // The JPEG decoder reports damage only as a warning; the PNG decoder fails instead and
    // warns only of what does no harm, such as a colour profile it does not like.
    if (format == "jpeg" && !warnings.First().isEmpty())
        throw PictureRefused(errors::InvalidPicture,
                             QStringLiteral("the file is damaged or incomplete (%1)").arg(warnings.First()));
    return image;
}

} // namespace

QImage ReadPicture(const std::string& fileName, PictureExtent kept)
{
    return ReadPicture(*OpenPictureFile(fileName), kept);
}

QImage ReadPicture(QFile& file, PictureExtent kept)
{
    QImageReader::setAllocationLimit(kAllocationLimitMegabytes);
    // Before the reader reads the header: a PNG cut short or damaged before its pixels fails
    // there already, with libpng's words on stderr.
    if (const std::optional<QString> damage = FindDamage(file))
        throw PictureRefused(errors::InvalidPicture, *damage);
    ImageData data = ReadImageData(file, kept);
    if (data.damage)
        throw PictureRefused(errors::InvalidPicture, *data.damage);
    QBuffer keptPart(data.keptPart ? &*data.keptPart : nullptr);
    keptPart.open(QIODevice::ReadOnly);
    QImageReader reader(data.keptPart ? static_cast<QIODevice*>(&keptPart) : &file);
    if (reader.size().isValid()) {
        const QRect decoded = DecodedPart(reader, kept);
        RefuseOversized(decoded.size());
        if (decoded.size() != reader.size())
            reader.setClipRect(decoded);
    } // else the format tells its size only while decoding; the allocation limit holds then
    QImage image = Decode(reader);
    if (image.width() > kept.width || image.height() > kept.height)
        image = image.copy(0, 0, std::min(image.width(), kept.width), std::min(image.height(), kept.height));
    return image;
}

} // namespace varnel::picture_file
