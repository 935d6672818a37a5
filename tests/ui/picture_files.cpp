#include "picture_files.h"

#include <QBuffer>
#include <QtEndian>

namespace varnel::ui::test {
namespace {

void Put16(QByteArray& bytes, int value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

// Codes of 9 bits, with a clear code often enough that the decoder's table never needs
// wider ones: a valid stream without the compressor.
QByteArray LzwStream(int width, int height)
{
    constexpr int kClear = 256, kEnd = 257, kCodesBetweenClears = 250;
    QByteArray packed;
    uint32_t bits = 0;
    int held = 0;
    auto put = [&](int code) {
        bits |= uint32_t(code) << held;
        for (held += 9; held >= 8; held -= 8, bits >>= 8)
            packed.append(char(bits & 0xFF));
    };
    for (int i = 0; i < width * height; ++i) {
        if (i % kCodesBetweenClears == 0)
            put(kClear);
        put((i % width + i / width) % 256);
    }
    put(kEnd);
    if (held > 0)
        packed.append(char(bits & 0xFF));
    return packed;
}

} // namespace

QByteArray BitmapHeader(int32_t width, int32_t height)
{
    QByteArray header(54, '\0');
    auto put32 = [&](int offset, uint32_t value) { qToLittleEndian(value, header.data() + offset); };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, 54);
    put32(10, 54); // pixels follow the headers
    put32(14, 40); // BITMAPINFOHEADER
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    qToLittleEndian<uint16_t>(1, header.data() + 26);  // planes
    qToLittleEndian<uint16_t>(24, header.data() + 28); // bits per pixel
    return header;
}

QByteArray GifFile(int width, int height)
{
    QByteArray gif("GIF89a");
    Put16(gif, width);
    Put16(gif, height);
    gif.append(char(0xF7)); // a global table of 256 colours
    gif.append(2, '\0');
    for (int i = 0; i < 256; ++i)
        gif.append(char(i)).append(char(255 - i)).append(char(i * 3));
    gif.append(',');
    Put16(gif, 0);
    Put16(gif, 0);
    Put16(gif, width);
    Put16(gif, height);
    gif.append('\0');
    gif.append(char(8)); // minimum code size
    const QByteArray stream = LzwStream(width, height);
    for (qsizetype at = 0; at < stream.size(); at += 255) {
        const QByteArray block = stream.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    gif.append('\0');
    gif.append(';');
    return gif;
}

QByteArray GreyJpeg(int width, int height)
{
    auto segment = [](QByteArray& jpeg, char marker, const QByteArray& body) {
        jpeg.append(char(0xFF)).append(marker);
        Put16(jpeg, 0); // big-endian length, set below
        jpeg[jpeg.size() - 2] = char((body.size() + 2) >> 8);
        jpeg[jpeg.size() - 1] = char((body.size() + 2) & 0xFF);
        jpeg.append(body);
    };
    QByteArray frame("\x08", 1);
    frame.append(char(height >> 8)).append(char(height & 0xFF)).append(char(width >> 8)).append(char(width & 0xFF));
    frame.append(char(3));
    for (char component = 1; component <= 3; ++component)
        frame.append(component).append(char(0x11)).append('\0'); // no subsampling, table 0
    QByteArray oneCode(16, '\0'); // one code of one bit, for the symbol 0
    oneCode[0] = 1;
    oneCode.append('\0');
    QByteArray scan("\x03", 1);
    for (char component = 1; component <= 3; ++component)
        scan.append(component).append('\0');
    scan.append('\0').append(char(63)).append('\0');

    QByteArray jpeg("\xFF\xD8", 2);
    segment(jpeg, char(0xDB), QByteArray(1, '\0') + QByteArray(64, '\1'));
    segment(jpeg, char(0xC0), frame);
    segment(jpeg, char(0xC4), QByteArray(1, '\x00') + oneCode + QByteArray(1, '\x10') + oneCode);
    segment(jpeg, char(0xDA), scan);
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8) * 3;
    jpeg.append(QByteArray((blocks * 2 + 7) / 8, '\0')); // a DC difference and an end of block
    jpeg.append(char(0xFF)).append(char(0xD9));
    return jpeg;
}

QByteArray PngCut(const QByteArray& png, const char* type, int past)
{
    // The first chunk of a type comes before any data that could spell its name by chance.
    const qsizetype typeAt = png.indexOf(type);
    Q_ASSERT(typeAt >= 4);
    return png.left(typeAt - 4 + past);
}

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace varnel::ui::test
