#include "picture_file/png_stream_check.h"

#include "picture_file/png_header.h"

#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>
#include <limits>

namespace varnel::picture_file {
namespace {

constexpr quint64 kUnknown = std::numeric_limits<quint64>::max();
constexpr size_t kScratch = 64 * 1024;

quint64 SaturatingAdd(quint64 a, quint64 b) { return a > kUnknown - b ? kUnknown : a + b; }

// The bytes of the filtered rows: an interlaced picture is seven passes of smaller
// pictures, each with rows of its own.
quint64 AnnouncedLength(const QByteArray& ihdr)
{
    const std::optional<PngHeader> header = ReadPngHeader(ihdr);
    if (!header)
        return kUnknown;
    quint64 length = 0;
    for (const PngPass& pass : PngPasses(*header)) {
        const quint64 row = quint64(PngRowBytes(pass.Columns(header->width), header->bitsPerPixel));
        const quint64 rows = quint64(pass.Rows(header->height));
        length = SaturatingAdd(length, row != 0 && rows > kUnknown / row ? kUnknown : rows * row);
    }
    return length;
}

QString Damaged(const QString& what) { return QStringLiteral("the file is damaged: its image data %1").arg(what); }

QString RunsOn() { return Damaged(QStringLiteral("runs on past the end of its compressed stream")); }

} // namespace

PngStreamCheck::PngStreamCheck(const QByteArray& ihdr, RowsSink sink)
    : checksum_(libdeflate_adler32(0, nullptr, 0)), rows_(kScratch), sink_(std::move(sink)), announced_(AnnouncedLength(ihdr))
{
    // zlib's own checksum of the rows took most of an open's time; libdeflate's, the same
    // Adler-32, takes an eighth of it.
    if (inflateInit(&stream_) != Z_OK || inflateValidate(&stream_, 0) != Z_OK)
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
    const Bytef* const fed = reinterpret_cast<const Bytef*>(data);
    stream_.next_in = fed;
    stream_.avail_in = uInt(size);
    Inflate(fed);
    // The checksum that ends the stream may begin in an earlier piece.
    const qint64 kept = std::min<qint64>(size, qint64(lastFed_.size()));
    std::copy(lastFed_.begin() + kept, lastFed_.end(), lastFed_.begin());
    std::copy(fed + size - kept, fed + size, lastFed_.end() - kept);
}

// The checksum is the four bytes that end the stream, most significant first.
bool PngStreamCheck::HoldsItsChecksum(const Bytef* fed) const
{
    const qint64 inThisPiece = std::min<qint64>(stream_.next_in - fed, qint64(lastFed_.size()));
    std::array<Bytef, 4> held = lastFed_;
    std::copy(held.begin() + inThisPiece, held.end(), held.begin());
    std::copy(stream_.next_in - inThisPiece, stream_.next_in, held.end() - inThisPiece);
    return qFromBigEndian<quint32>(held.data()) == checksum_;
}

void PngStreamCheck::Inflate(const Bytef* fed)
{
    // Until the input is used up and inflate has had room to write all that it holds.
    while (!damage_ && !ended_ && (stream_.avail_in > 0 || stream_.avail_out == 0)) {
        stream_.next_out = rows_.data();
        stream_.avail_out = uInt(rows_.size());
        const int result = inflate(&stream_, Z_NO_FLUSH);
        const size_t inflated = rows_.size() - stream_.avail_out;
        checksum_ = libdeflate_adler32(checksum_, rows_.data(), inflated);
        if (sink_ && inflated > 0)
            sink_(rows_.data(), inflated);
        if (announced_ != kUnknown && stream_.total_out > announced_) {
            damage_ = Damaged(QStringLiteral("holds more than the %1 bytes of rows that its header announces").arg(announced_));
        } else if (result == Z_STREAM_END) {
            ended_ = true;
            if (!HoldsItsChecksum(fed))
                damage_ = Damaged(QStringLiteral("does not decompress"));
            else if (stream_.avail_in > 0)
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
