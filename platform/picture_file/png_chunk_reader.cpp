/*
 * Steps through PNG chunks by their framing, without judging their contents. Each successful Next
 * leaves the file at the chunk's data, and then either ReadData or Skip, not both, has to move
 * past data and CRC before Next is called again.
 */
#include "picture_file/png_chunk_reader.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>

namespace varnel::picture_file {
namespace {

constexpr qint64 kHeader = 8, kCrc = 4;
constexpr quint32 kLongestChunk = 0x7FFFFFFF;
constexpr qint64 kPiece = 64 * 1024;

bool IsChunkType(const QByteArray& type)
{
    return std::all_of(type.begin(), type.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

} // namespace

std::optional<QString> PngChunkReader::Next()
{
    char header[kHeader];
    if (file_.read(header, kHeader) != kHeader)
        return QStringLiteral("the file is incomplete: it ends before its IEND chunk");
    // The first four bytes are the length, the last four the type.
    length_ = qFromBigEndian<quint32>(header);
    type_ = QByteArray(header + 4, 4);
    if (length_ > kLongestChunk)
        return QStringLiteral("the file is damaged: a chunk announces %1 bytes, more than PNG allows").arg(length_);
    // Checked before the CRC so that a reason never shows bytes that are not letters.
    if (!IsChunkType(type_))
        return QStringLiteral("the file is damaged: a chunk's type is not four letters");
    // With data at offset 100 and a length of 20, the file must hold at least 124 bytes.
    if (file_.pos() + length_ + kCrc > file_.size())
        return QStringLiteral("the file is incomplete: it ends inside a chunk");
    return std::nullopt;
}

std::optional<quint32> PngChunkReader::ReadData(const std::function<void(const char* data, qint64 size)>& use)
{
    QByteArray piece(qsizetype(std::min<qint64>(length_, kPiece)), Qt::Uninitialized);
    // A chunk of 150000 bytes comes in pieces of 65536, 65536 and 18928; an empty one never calls
    // use.
    for (qint64 left = length_; left > 0;) {
        const qint64 size = std::min(left, kPiece);
        if (file_.read(piece.data(), size) != size)
            return std::nullopt;
        use(piece.constData(), size);
        left -= size;
    }
    char crc[kCrc];
    if (file_.read(crc, kCrc) != kCrc)
        return std::nullopt;
    // The CRC is returned as stored; comparing it is left to the caller.
    return qFromBigEndian<quint32>(crc);
}

void PngChunkReader::Skip() { file_.seek(file_.pos() + length_ + kCrc); }

} // namespace varnel::picture_file
