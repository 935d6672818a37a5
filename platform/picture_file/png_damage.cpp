#include "picture_file/png_damage.h"

#include "picture_file/png_chunk_reader.h"
#include "picture_file/png_stream_check.h"

#include "picture_file/png_row_cut.h"

#include <QtEndian>

#include <zlib.h>

namespace varnel::picture_file {
namespace {

// What the chunks before the image data of a kept part may take, a colour profile included;
// a file with more is decoded whole.
constexpr qsizetype kLongestHead = 4 * 1024 * 1024;

QByteArray BigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray Chunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray checked = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(checked.constData()), uInt(checked.size()));
    return BigEndian(quint32(data.size())) + checked + BigEndian(quint32(crc));
}

// data as a zlib stream of stored blocks: the kept part is decoded at once, so packing it
// would only cost time.
QByteArray Stored(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray stream(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), Z_NO_COMPRESSION);
    stream.resize(qsizetype(size));
    return stream;
}

// Appends the chunk the reader is at, its CRC checked before, to copy; false, reading
// nothing, when copy would grow past kLongestHead.
bool CopyChunk(PngChunkReader& chunks, QByteArray& copy)
{
    if (copy.size() + chunks.Length() > kLongestHead) {
        chunks.Skip();
        return false;
    }
    const QByteArray type = chunks.Type();
    QByteArray data;
    chunks.ReadData([&](const char* piece, qint64 size) { data.append(piece, size); });
    copy += Chunk(type, data);
    return true;
}

} // namespace

std::optional<QString> FindPngChunkDamage(QIODevice& file)
{
    PngChunkReader chunks(file);
    bool heldImageData = false;
    for (bool first = true;; first = false) {
        if (std::optional<QString> damage = chunks.Next())
            return damage;
        if (first && chunks.Type() != "IHDR")
            return QStringLiteral("the file is damaged: it does not begin with its IHDR chunk");
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunks.Type().constData()), 4);
        const std::optional<quint32> held = chunks.ReadData(
            [&](const char* data, qint64 size) { crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(size)); });
        if (!held)
            return QStringLiteral("the file is incomplete: it ends inside a chunk");
        if (crc != *held)
            return QStringLiteral("the file is damaged: chunk %1 fails its checksum").arg(QString::fromLatin1(chunks.Type()));
        heldImageData = heldImageData || chunks.Type() == "IDAT";
        if (chunks.IsEnd() && !heldImageData)
            return QStringLiteral("the file is damaged: it holds no image data");
        if (chunks.IsEnd())
            return std::nullopt;
    }
}

ImageData ReadPngImageData(QIODevice& file, PictureExtent kept)
{
    PngChunkReader chunks(file);
    QByteArray ihdr;
    if (chunks.Next() || !chunks.ReadData([&](const char* data, qint64 size) { ihdr.append(data, size); }))
        return {}; // FindPngChunkDamage tells of that
    std::optional<PngRowCut> cut;
    if (PngRowCut::Cuts(ihdr, kept))
        cut.emplace(ihdr, kept);
    PngStreamCheck stream(ihdr, cut ? [&](const unsigned char* data, size_t size) { cut->Take(data, size); }
                                    : PngStreamCheck::RowsSink());
    QByteArray before; // the chunks between IHDR and the image data, as the kept part holds them
    bool cutWhole = true, inImageData = false;
    while (!stream.Damage() && !chunks.Next() && !chunks.IsEnd()) {
        inImageData = inImageData || chunks.Type() == "IDAT";
        if (chunks.Type() == "IDAT")
            chunks.ReadData([&](const char* data, qint64 size) { stream.Feed(data, size); });
        else if (cut && !inImageData && cutWhole)
            cutWhole = CopyChunk(chunks, before);
        else
            chunks.Skip();
    }
    if (std::optional<QString> damage = stream.Finish())
        return {damage, std::nullopt};
    if (!cut || !cutWhole)
        return {};
    return {std::nullopt, QByteArray("\x89PNG\r\n\x1a\n") + Chunk("IHDR", cut->Header()) + before +
                              Chunk("IDAT", Stored(cut->Rows())) + Chunk("IEND", {})};
}

} // namespace varnel::picture_file
