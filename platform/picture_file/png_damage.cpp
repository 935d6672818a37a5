#include "picture_file/png_damage.h"

#include "picture_file/png_chunk_reader.h"
#include "picture_file/png_stream_check.h"

#include <zlib.h>

namespace varnel::picture_file {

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

std::optional<QString> FindPngImageDataDamage(QIODevice& file)
{
    PngChunkReader chunks(file);
    QByteArray ihdr;
    if (chunks.Next() || !chunks.ReadData([&](const char* data, qint64 size) { ihdr.append(data, size); }))
        return std::nullopt; // FindPngChunkDamage tells of that
    PngStreamCheck stream(ihdr);
    while (!stream.Damage() && !chunks.Next() && !chunks.IsEnd()) {
        if (chunks.Type() == "IDAT")
            chunks.ReadData([&](const char* data, qint64 size) { stream.Feed(data, size); });
        else
            chunks.Skip();
    }
    return stream.Finish();
}

} // namespace varnel::picture_file
