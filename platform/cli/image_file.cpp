/*
 * Reads picture files into Bitmap colour values and writes Bitmaps back out as picture files.
 * Reading takes two steps: the constructor opens the file, then Read decodes it to 32-bit pixels
 * and repacks each one with ColourOf. Writing runs the other way through PixelOf, after which
 * Encoded turns the image into bytes in memory and WriteWholeFile stores them. Failures found here
 * leave through Fail, with the file's name in front of the reason.
 */
#include "image_file.h"

#include "whole_file.h"

#include "picture_file/picture_file.h"
#include "picture_file/picture_reader.h"
#include "picture_file/picture_refused.h"
#include "runtime/runtime_error.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

namespace varnel::cli {
namespace {

// Swaps red and blue between Qt's 0xFFRRGGBB and a colour value: 0xFF112233 gives 0x00332211, the
// top byte dropped.
int32_t ColourOf(QRgb pixel)
{
    return static_cast<int32_t>(qRed(pixel) | qGreen(pixel) << 8 | qBlue(pixel) << 16);
}

QRgb PixelOf(int32_t colour)
{
    // The masks discard the colour's top byte, and qRgb sets alpha to 0xFF, as Format_RGB32
    // expects.
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// As the host names a picture file in its messages.
[[noreturn]] void Fail(int32_t number, const std::string& fileName, const QString& reason)
{
    throw RuntimeError(number, QStringLiteral("%1: %2").arg(picture_file::DisplayName(fileName), reason).toStdString());
}

// step's result; a refusal of the picture reader becomes this layer's message, with the name.
template <typename Step>
auto NamingTheFile(const std::string& fileName, Step step)
{
    try {
        return step();
    } catch (const picture_file::PictureRefused& refusal) {
        Fail(refusal.number(), fileName, QString::fromStdString(refusal.what()));
    }
}

// The extension's format, lower case; PNG for a name without one, such as /dev/stdout.
QByteArray FormatOf(const std::string& fileName)
{
    // Only the part after the last dot counts, so photo.old.PNG gives png.
    const QByteArray suffix = QFileInfo(QString::fromStdString(fileName)).suffix().toLower().toLatin1();
    if (suffix.isEmpty())
        return QByteArrayLiteral("png");
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    if (!formats.contains(suffix))
        Fail(errors::InvalidPicture, fileName,
             QStringLiteral("unsupported format '%1'; it can write %2")
                 .arg(QString::fromLatin1(suffix), QString::fromLatin1(formats.join(", "))));
    return suffix;
}

// Encoded in memory, so that the toolkit never touches the file: the bytes are written
// as one whole file, and a failure is the system's, with its reason.
QByteArray Encoded(const QImage& image, const QByteArray& format, const std::string& fileName)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name to take a format from, so the format is passed explicitly.
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        Fail(errors::InvalidPicture, fileName, QStringLiteral("cannot encode it as %1: %2")
                                                   .arg(QString::fromLatin1(format), writer.errorString()));
    return bytes;
}

} // namespace

ImageFile::ImageFile(const std::string& fileName)
    : fileName_(fileName), file_(NamingTheFile(fileName, [&] { return picture_file::OpenPictureFile(fileName); }))
{
}

// Defined here because destroying the unique_ptr needs QFile complete, and the header only
// declares it.
ImageFile::ImageFile(ImageFile&&) noexcept = default;
ImageFile::~ImageFile() = default;

Bitmap ImageFile::Read(int32_t width, int32_t height)
{
    const QImage image = NamingTheFile(fileName_, [&] { return picture_file::ReadPicture(*file_, {width, height}); })
                             .convertToFormat(QImage::Format_RGB32);
    Bitmap bitmap{image.width(), image.height(), {}};
    // Widened before multiplying: 50000 x 50000 pixels would overflow an int.
    bitmap.colours.reserve(static_cast<size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            bitmap.colours.push_back(ColourOf(row[x]));
    }
    return bitmap;
}

void WriteImageFile(const std::string& fileName, const Bitmap& bitmap)
{
    // Chosen first, so that an unsupported extension fails before any pixel is converted.
    const QByteArray format = FormatOf(fileName);
    QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
    // QImage is also null when a side is 0, so only a bitmap with pixels counts as out of memory.
    if (image.isNull() && bitmap.width * bitmap.height != 0)
        Fail(errors::OutOfMemory, fileName, QStringLiteral("no memory for the picture"));
    for (int y = 0; y < bitmap.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.width; ++x)
            row[x] = PixelOf(bitmap.At(x, y));
    }
    const QByteArray bytes = Encoded(image, format, fileName);
    WriteWholeFile(fileName, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

} // namespace varnel::cli
