#include "png_files.h"

#include <QtEndian>

#include <zlib.h>

#include <vector>

namespace varnel::ui::test {
namespace {

constexpr qsizetype kSignature = 8, kHeader = 8, kCrc = 4;

struct Chunk {
    qsizetype at; // of its length
    quint32 length;
    QByteArray type;
};

std::vector<Chunk> Chunks(const QByteArray& png)
{
    std::vector<Chunk> chunks;
    for (qsizetype at = kSignature; at + kHeader <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        chunks.push_back({at, length, png.mid(at + 4, 4)});
        at += kHeader + length + kCrc;
    }
    return chunks;
}

} // namespace

QByteArray PngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += type + data;
    const QByteArray checked = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(checked.constData()), uInt(checked.size()));
    QByteArray crcBytes(4, '\0');
    qToBigEndian<quint32>(quint32(crc), crcBytes.data());
    return chunk + crcBytes;
}

int PngChunkCount(const QByteArray& png, const char* type)
{
    int count = 0;
    for (const Chunk& chunk : Chunks(png))
        count += chunk.type == type;
    return count;
}

QByteArray PngWithBadCrc(const QByteArray& png, const char* type, int nth)
{
    QByteArray damaged = png;
    for (const Chunk& chunk : Chunks(png)) {
        if (chunk.type == type && nth-- == 0) {
            damaged[chunk.at + kHeader + chunk.length] = char(~damaged[chunk.at + kHeader + chunk.length]);
            return damaged;
        }
    }
    Q_ASSERT_X(false, "PngWithBadCrc", "no such chunk");
    return damaged;
}

QByteArray PngStream(const QByteArray& png)
{
    QByteArray stream;
    for (const Chunk& chunk : Chunks(png))
        if (chunk.type == "IDAT")
            stream += png.mid(chunk.at + kHeader, chunk.length);
    return stream;
}

QByteArray PngWithStream(const QByteArray& png, const QByteArray& stream, qsizetype idatSize)
{
    QByteArray made = png.left(kSignature);
    bool streamWritten = false;
    for (const Chunk& chunk : Chunks(png)) {
        if (chunk.type != "IDAT") {
            made += png.mid(chunk.at, kHeader + chunk.length + kCrc);
        } else if (!streamWritten) {
            for (qsizetype at = 0; at < stream.size(); at += idatSize)
                made += PngChunk("IDAT", stream.mid(at, idatSize));
            streamWritten = true;
        }
    }
    return made;
}

QByteArray GreyPng(quint32 width, quint32 height, bool interlaced, const QByteArray& rows)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bits per sample; colour type 0, grey
    header[12] = char(interlaced);
    return QByteArray("\x89PNG\r\n\x1a\n") + PngChunk("IHDR", header) + PngChunk("IDAT", Deflated(rows)) +
           PngChunk("IEND", {});
}

QByteArray Inflated(const QByteArray& stream)
{
    QByteArray data;
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    char out[64 * 1024];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        result = inflate(&z, Z_NO_FLUSH);
        data.append(out, qsizetype(sizeof out - z.avail_out));
    }
    inflateEnd(&z);
    Q_ASSERT_X(result == Z_STREAM_END, "Inflated", "not a whole zlib stream");
    return data;
}

QByteArray Deflated(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray stream(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()));
    stream.resize(qsizetype(size));
    return stream;
}

} // namespace varnel::ui::test
