#include "image_file.h"

#include "runtime/runtime_error.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace varnel::cli {
namespace {

int32_t ColourOf(QRgb pixel)
{
    return static_cast<int32_t>(qRed(pixel) | qGreen(pixel) << 8 | qBlue(pixel) << 16);
}

QRgb PixelOf(int32_t colour)
{
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

[[noreturn]] void Fail(int32_t number, const std::string& fileName, const QString& reason)
{
    throw RuntimeError(number, fileName + ": " + reason.toStdString());
}

} // namespace

Bitmap ReadImageFile(const std::string& fileName)
{
    const QString name = QString::fromStdString(fileName);
    const QFileInfo file(name);
    if (!file.exists())
        Fail(errors::FileNotFound, fileName, QStringLiteral("no such file"));
    if (!file.isFile())
        Fail(errors::FileNotFound, fileName, QStringLiteral("not a file"));
    QImageReader reader(name);
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        Fail(errors::InvalidPicture, fileName, reader.errorString());
    Bitmap bitmap{image.width(), image.height(), {}};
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
    QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
    if (image.isNull() && bitmap.width * bitmap.height != 0)
        Fail(errors::OutOfMemory, fileName, QStringLiteral("no memory for the picture"));
    for (int y = 0; y < bitmap.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.width; ++x)
            row[x] = PixelOf(bitmap.At(x, y));
    }
    QImageWriter writer(QString::fromStdString(fileName));
    if (!writer.write(image))
        Fail(errors::InvalidPicture, fileName, writer.errorString());
}

} // namespace varnel::cli
