#include "picture_file/gif_cut.h"

#include "picture_file/gif_lzw.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>

namespace varnel::picture_file {
namespace {

constexpr qint64 kScreenAt = 6, kImageDescriptor = 9;
// What the blocks before the image may take; a file with more is decoded whole.
constexpr qsizetype kLongestHead = 1024 * 1024;
constexpr qint64 kPiece = 64 * 1024;

struct GifImage {
    QByteArray head; // the file up to the image: signature, screen, palette and extensions
    qint64 left, top, width, height;
    quint8 flags;
    QByteArray palette; // the image's own, if any
    int codeSize = 0;
    bool interlaced() const { return flags & 0x40; }
};

int Byte(QIODevice& file)
{
    char value = 0;
    return file.getChar(&value) ? static_cast<unsigned char>(value) : -1;
}

qint64 PaletteBytes(int flags) { return flags & 0x80 ? 3 * (2 << (flags & 0x07)) : 0; }

// Appends an extension's label and sub-blocks to head, the introducer already there.
bool CopyExtension(QIODevice& file, QByteArray& head)
{
    head += file.read(1);
    for (int length = Byte(file); length > 0; length = Byte(file)) {
        head.append(char(length)).append(file.read(length));
        if (head.size() > kLongestHead)
            return false;
    }
    head.append('\0');
    return true;
}

// The blocks up to the first image's data; nothing when they are more than kLongestHead
// or do not hold together.
std::optional<GifImage> ReadUpToImageData(QIODevice& file)
{
    GifImage image;
    image.head = file.read(kScreenAt + 7);
    if (image.head.size() != kScreenAt + 7)
        return std::nullopt;
    image.head += file.read(PaletteBytes(quint8(image.head[10])));
    int introducer = Byte(file);
    for (; introducer == '!'; introducer = Byte(file))
        if (!CopyExtension(file, image.head.append('!')))
            return std::nullopt;
    const QByteArray descriptor = file.read(kImageDescriptor);
    if (introducer != ',' || descriptor.size() != kImageDescriptor)
        return std::nullopt;
    const auto u16 = [&](int at) { return qint64(qFromLittleEndian<quint16>(descriptor.constData() + at)); };
    image.left = u16(0), image.top = u16(2), image.width = u16(4), image.height = u16(6);
    image.flags = quint8(descriptor[8]);
    image.palette = file.read(PaletteBytes(image.flags));
    image.codeSize = Byte(file);
    return image;
}

// Where row n of the image's data lies: an interlaced image holds every eighth row from the
// first, every eighth from the fifth, every fourth from the third, then every second.
qint64 RowAt(qint64 n, qint64 height, bool interlaced)
{
    if (!interlaced)
        return n;
    constexpr qint64 kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const qint64 rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
        if (n < rows)
            return kStart[pass] + n * kStep[pass];
        n -= rows;
    }
    return height;
}

// The indices of the image's part within a width x height rectangle at its top-left.
class KeptIndices {
public:
    KeptIndices(const GifImage& image, qint64 width, qint64 height)
        : image_(image), width_(width), height_(height), indices_(qsizetype(width * height), '\0')
    {
    }

    void Take(const uint8_t* indices, size_t count)
    {
        while (count > 0) {
            const qint64 run = std::min<qint64>(qint64(count), image_.width - x_);
            const qint64 y = RowAt(row_, image_.height, image_.interlaced());
            if (y < height_ && x_ < width_)
                std::copy_n(indices, std::min(run, width_ - x_), indices_.data() + y * width_ + x_);
            indices += run;
            count -= size_t(run);
            if ((x_ += run) == image_.width) {
                x_ = 0;
                ++row_;
            }
        }
    }

    const QByteArray& Indices() const { return indices_; }

private:
    const GifImage& image_;
    const qint64 width_, height_;
    qint64 x_ = 0, row_ = 0;
    QByteArray indices_;
};

// Feeds the image's sub-blocks to decoder; false when the file ends first.
bool FeedImageData(QIODevice& file, GifLzwDecoder& decoder)
{
    QByteArray piece;
    qsizetype at = 0, blockLeft = 0;
    while (true) {
        if (at == piece.size()) {
            piece = file.read(kPiece);
            at = 0;
            if (piece.isEmpty())
                return false;
        }
        if (blockLeft == 0) {
            blockLeft = static_cast<unsigned char>(piece[at++]);
            if (blockLeft == 0)
                return true;
            continue;
        }
        const qsizetype size = std::min(blockLeft, piece.size() - at);
        decoder.Feed(reinterpret_cast<const uint8_t*>(piece.constData() + at), size_t(size));
        at += size;
        blockLeft -= size;
    }
}

// Qt takes a screen of no width or height for the image's own extent.
qint64 ScreenSide(const QByteArray& head, int at, qint64 imageEnd)
{
    const qint64 side = qFromLittleEndian<quint16>(head.constData() + at);
    return side > 0 ? side : imageEnd;
}

bool LaidOutAsEveryDecoderReads(const GifImage& image, qint64 screenWidth, qint64 screenHeight)
{
    return image.codeSize >= 2 && image.codeSize <= 8 && image.width > 0 && image.height > 0 &&
           image.left + image.width <= screenWidth && image.top + image.height <= screenHeight &&
           !(image.interlaced() && (image.height == 3 || image.height == 4));
}

QByteArray LittleEndian16(qint64 value)
{
    QByteArray bytes(2, Qt::Uninitialized);
    qToLittleEndian(quint16(value), bytes.data());
    return bytes;
}

// The kept screen's GIF: the image's part within it, in rows from the top.
QByteArray KeptGif(const GifImage& image, qint64 screenWidth, qint64 screenHeight, const QByteArray& indices, qint64 width,
                   qint64 height)
{
    QByteArray gif = image.head;
    gif.replace(kScreenAt, 4, LittleEndian16(screenWidth) + LittleEndian16(screenHeight));
    gif += ',' + LittleEndian16(std::min(image.left, screenWidth)) + LittleEndian16(std::min(image.top, screenHeight)) +
           LittleEndian16(width) + LittleEndian16(height) + char(image.flags & ~0x40) + image.palette;
    gif += GifLiteralImageData(reinterpret_cast<const uint8_t*>(indices.constData()), size_t(indices.size()));
    return gif.append(';');
}

} // namespace

ImageData ReadGifImageData(QIODevice& file, PictureExtent kept)
{
    const std::optional<GifImage> image = ReadUpToImageData(file);
    if (!image)
        return {}; // FindDamage tells of a file cut short; Qt decodes one with long extensions whole
    const qint64 screenWidth = ScreenSide(image->head, kScreenAt, image->left + image->width);
    const qint64 screenHeight = ScreenSide(image->head, kScreenAt + 2, image->top + image->height);
    if (screenWidth <= kept.width && screenHeight <= kept.height)
        return {};
    // What this decoder does not read as Qt does, Qt reads whole, as it read every GIF before:
    // a rare file costs the memory of its whole picture rather than fail to open.
    if (!LaidOutAsEveryDecoderReads(*image, screenWidth, screenHeight))
        return {};
    const qint64 keptScreenWidth = std::min<qint64>(screenWidth, kept.width);
    const qint64 keptScreenHeight = std::min<qint64>(screenHeight, kept.height);
    const qint64 width = std::clamp<qint64>(keptScreenWidth - image->left, 0, image->width);
    const qint64 height = std::clamp<qint64>(keptScreenHeight - image->top, 0, image->height);
    KeptIndices indices(*image, width, height);
    GifLzwDecoder decoder(image->codeSize, quint64(image->width * image->height),
                          [&](const uint8_t* data, size_t count) { indices.Take(data, count); });
    std::optional<QString> damage = FeedImageData(file, decoder)
                                        ? decoder.Finish()
                                        : QStringLiteral("the file is incomplete: it ends inside its first image");
    if (damage)
        return {}; // Qt's reader shows what it can of a damaged stream, and FindDamage says so
    return {std::nullopt, KeptGif(*image, keptScreenWidth, keptScreenHeight, indices.Indices(), width, height)};
}

} // namespace varnel::picture_file
