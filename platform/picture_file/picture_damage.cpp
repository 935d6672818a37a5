#include "picture_file/picture_damage.h"

#include "picture_file/bitmap_cut.h"
#include "picture_file/gif_cut.h"
#include "picture_file/jpeg_cut.h"
#include "picture_file/png_damage.h"

#include <QIODevice>
#include <QtEndian>

#include <cstdlib>
#include <limits>

namespace varnel::picture_file {
namespace {

QString Incomplete(qint64 held, qint64 needed)
{
    return QStringLiteral("the file is incomplete: it holds %1 bytes, its header announces %2").arg(held).arg(needed);
}

// The bytes that the headers and the uncompressed pixel rows take; 0 when the header does
// not tell (compressed rows without a size, or a header Qt refuses anyway).
qint64 BitmapLength(const QByteArray& header)
{
    const auto u16 = [&](int offset) { return qFromLittleEndian<quint16>(header.constData() + offset); };
    const auto i32 = [&](int offset) { return qFromLittleEndian<qint32>(header.constData() + offset); };
    const qint64 pixelsAt = qFromLittleEndian<quint32>(header.constData() + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(header.constData() + 14);
    const bool core = infoSize == 12; // the old 16-bit header
    const qint64 width = core ? u16(18) : i32(18);
    const qint64 height = std::llabs(core ? u16(20) : i32(22));
    const int bitsPerPixel = u16(core ? 24 : 28);
    const quint32 compression = core ? 0 : qFromLittleEndian<quint32>(header.constData() + 30);
    const quint32 imageSize = core ? 0 : qFromLittleEndian<quint32>(header.constData() + 34);
    constexpr quint32 kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
    if (width <= 0 || bitsPerPixel <= 0)
        return 0;
    if (compression == kRle8 || compression == kRle4)
        return imageSize == 0 ? 0 : pixelsAt + imageSize;
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        return 0;
    const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    // A header may announce more than any file can hold; the sum must not overflow on the way.
    if (height > (std::numeric_limits<qint64>::max() - pixelsAt) / rowBytes)
        return std::numeric_limits<qint64>::max();
    return pixelsAt + rowBytes * height;
}

std::optional<QString> CheckBitmap(QIODevice& file)
{
    const QByteArray header = file.peek(38);
    if (header.size() < 38)
        return std::nullopt; // too short to be read at all; the reader says so
    const qint64 needed = BitmapLength(header);
    if (needed > file.size())
        return Incomplete(file.size(), needed);
    return std::nullopt;
}

// Walks the blocks of a GIF file up to the end of its first image, which is all the reader
// shows.
class GifWalk {
public:
    explicit GifWalk(QIODevice& file) : file_(file) {}

    std::optional<QString> Check()
    {
        constexpr char kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;
        if (!Skip(6 + 4))
            return Cut();
        const int flags = Byte();
        if (!Skip(2) || !SkipColourTable(flags))
            return Cut();
        while (true) {
            const int introducer = Byte();
            if (introducer == kExtension) {
                if (!Skip(1) || !SkipSubBlocks())
                    return Cut();
            } else if (introducer == kImage) {
                if (!Skip(8) || !SkipColourTable(Byte()) || !Skip(1) || !SkipSubBlocks())
                    return Cut();
                return std::nullopt;
            } else if (introducer == kTrailer) {
                return QStringLiteral("the file is damaged: it holds no image");
            } else {
                return introducer < 0 ? Cut() : QStringLiteral("the file is damaged: a block of unknown kind");
            }
        }
    }

private:
    QString Cut() const { return QStringLiteral("the file is incomplete: it ends inside its first image"); }

    // The next byte, or -1 at the end of the file.
    int Byte()
    {
        char value = 0;
        return file_.getChar(&value) ? static_cast<unsigned char>(value) : -1;
    }

    bool Skip(qint64 count)
    {
        if (file_.pos() + count > file_.size())
            return false;
        return file_.seek(file_.pos() + count);
    }

    // After the flags byte of a screen or image descriptor.
    bool SkipColourTable(int flags)
    {
        if (flags < 0)
            return false;
        return (flags & 0x80) == 0 || Skip(3 * (2 << (flags & 0x07)));
    }

    bool SkipSubBlocks()
    {
        for (int length = Byte(); length != 0; length = Byte())
            if (length < 0 || !Skip(length))
                return false;
        return true;
    }

    QIODevice& file_;
};

// Leaves the file after the signature when it is one.
bool IsPng(QIODevice& file)
{
    constexpr qint64 kSignature = 8;
    return file.peek(kSignature) == "\x89PNG\r\n\x1a\n" && file.seek(kSignature);
}

} // namespace

std::optional<QString> FindDamage(QIODevice& file)
{
    const qint64 position = file.pos();
    file.seek(0);
    const QByteArray magic = file.peek(6);
    std::optional<QString> damage;
    if (magic.startsWith("BM"))
        damage = CheckBitmap(file);
    else if (magic == "GIF87a" || magic == "GIF89a")
        damage = GifWalk(file).Check();
    else if (IsPng(file))
        damage = FindPngChunkDamage(file);
    file.seek(position);
    return damage;
}

ImageData ReadImageData(QIODevice& file, PictureExtent kept)
{
    const qint64 position = file.pos();
    file.seek(0);
    ImageData data;
    if (IsPng(file))
        data = ReadPngImageData(file, kept);
    else if (file.peek(2) == "BM")
        data.keptPart = CutBitmap(file, kept);
    else if (file.peek(6) == "GIF87a" || file.peek(6) == "GIF89a")
        data = ReadGifImageData(file, kept);
    else if (file.peek(3) == "\xFF\xD8\xFF")
        data = ReadJpegImageData(file, kept);
    file.seek(position);
    return data;
}

} // namespace varnel::picture_file
