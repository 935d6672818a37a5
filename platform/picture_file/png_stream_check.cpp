#include "picture_file/png_stream_check.h"

#include <QtEndian>

#include <limits>

namespace varnel::picture_file {
namespace {

constexpr quint64 kUnknown = std::numeric_limits<quint64>::max();
constexpr size_t kScratch = 64 * 1024;

quint64 SaturatingAdd(quint64 a, quint64 b) { return a > kUnknown - b ? kUnknown : a + b; }

// Each row is a filter byte and its pixels.
quint64 RowsLength(quint64 width, quint64 height, int bitsPerPixel)
{
    if (width == 0 || height == 0)
        return 0;
    const quint64 row = 1 + (width * bitsPerPixel + 7) / 8;
    return height > kUnknown / row ? kUnknown : height * row;
}

int Channels(int colourType)
{
    constexpr int kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6;
    switch (colourType) {
    case kGrey: case kPalette: return 1;
    case kGreyAlpha: return 2;
    case kRgb: return 3;
    case kRgba: return 4;
    default: return 0;
    }
}

// The bytes of the filtered rows: an interlaced picture is seven passes of smaller
// pictures, each with rows of its own.
quint64 AnnouncedLength(const QByteArray& ihdr)
{
    if (ihdr.size() != 13)
        return kUnknown;
    const quint64 width = qFromBigEndian<quint32>(ihdr.constData());
    const quint64 height = qFromBigEndian<quint32>(ihdr.constData() + 4);
    const int depth = ihdr[8], channels = Channels(ihdr[9]), interlace = ihdr[12];
    if (channels == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) || interlace > 1)
        return kUnknown;
    if (interlace == 0)
        return RowsLength(width, height, channels * depth);
    struct Pass {
        quint64 x, y, dx, dy;
    };
    constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const auto along = [](quint64 size, quint64 start, quint64 step) { return size > start ? (size - start + step - 1) / step : 0; };
    quint64 length = 0;
    for (const Pass& pass : kAdam7)
        length = SaturatingAdd(length, RowsLength(along(width, pass.x, pass.dx), along(height, pass.y, pass.dy), channels * depth));
    return length;
}

QString Damaged(const QString& what) { return QStringLiteral("the file is damaged: its image data %1").arg(what); }

QString RunsOn() { return Damaged(QStringLiteral("runs on past the end of its compressed stream")); }

} // namespace

PngStreamCheck::PngStreamCheck(const QByteArray& ihdr) : rows_(kScratch), announced_(AnnouncedLength(ihdr))
{
    if (inflateInit(&stream_) != Z_OK)
        damage_ = QStringLiteral("there is no memory left to check its image data");
}

PngStreamCheck::~PngStreamCheck() { inflateEnd(&stream_); }

void PngStreamCheck::Feed(const char* data, qint64 size)
{
    if (damage_ || size == 0)
        return;
    if (ended_) {
        damage_ = RunsOn();
        return;
    }
    stream_.next_in = reinterpret_cast<const Bytef*>(data);
    stream_.avail_in = uInt(size);
    Inflate();
}

void PngStreamCheck::Inflate()
{
    // Until the input is used up and inflate has had room to write all that it holds.
    while (!damage_ && !ended_ && (stream_.avail_in > 0 || stream_.avail_out == 0)) {
        stream_.next_out = rows_.data();
        stream_.avail_out = uInt(rows_.size());
        const int result = inflate(&stream_, Z_NO_FLUSH);
        if (announced_ != kUnknown && stream_.total_out > announced_) {
            damage_ = Damaged(QStringLiteral("holds more than the %1 bytes of rows that its header announces").arg(announced_));
        } else if (result == Z_STREAM_END) {
            ended_ = true;
            if (stream_.avail_in > 0)
                damage_ = RunsOn();
        } else if (result != Z_OK) {
            damage_ = Damaged(QStringLiteral("does not decompress"));
        }
    }
}

std::optional<QString> PngStreamCheck::Finish() const
{
    if (damage_)
        return damage_;
    if (!ended_)
        return Damaged(QStringLiteral("ends inside its compressed stream"));
    if (announced_ != kUnknown && stream_.total_out != announced_)
        return Damaged(QStringLiteral("holds %1 bytes of rows, its header announces %2").arg(stream_.total_out).arg(announced_));
    return std::nullopt;
}

} // namespace varnel::picture_file
