#include "kept_part_files.h"

#include "png_files.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace varnel::ui::test {
namespace {

// A sample of bits bits at (x, y, channel) that differs from its neighbours'.
unsigned Sample(int x, int y, int channel, int bits)
{
    const unsigned value = unsigned(x * 7 + y * 13 + channel * 101 + (x * y) % 17);
    return value & ((1u << bits) - 1);
}

// Samples packed most significant bit first, as both PNG and bitmap rows hold them.
class RowWriter {
public:
    explicit RowWriter(int bits) : bits_(bits) {}
    void Put(unsigned sample)
    {
        if (bits_ == 16) {
            row_.append(char(sample >> 8)).append(char(sample & 0xFF));
            return;
        }
        if (used_ == 0)
            row_.append('\0');
        used_ += bits_;
        row_[row_.size() - 1] = char(row_[row_.size() - 1] | char(sample << (8 - used_)));
        used_ %= 8;
    }
    QByteArray Take()
    {
        used_ = 0;
        return std::exchange(row_, {});
    }

private:
    int bits_, used_ = 0;
    QByteArray row_;
};

int Channels(int colourType)
{
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    return channels[colourType];
}

int Paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// raw filtered by filter (0 to 4), previous the row above, unfiltered; step the bytes of a pixel.
QByteArray Filtered(const QByteArray& raw, const QByteArray& previous, int filter, int step)
{
    QByteArray row(1, char(filter));
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const int a = i >= step ? uchar(raw[i - step]) : 0, b = previous.isEmpty() ? 0 : uchar(previous[i]);
        const int c = i >= step && !previous.isEmpty() ? uchar(previous[i - step]) : 0;
        const int predicted[] = {0, a, b, (a + b) / 2, Paeth(a, b, c)};
        row.append(char(uchar(raw[i]) - predicted[filter]));
    }
    return row;
}

// The filtered rows of the pixels at (x0 + i * dx, y0 + j * dy): the whole picture, or a pass.
QByteArray PassRows(int width, int height, int colourType, int depth, const int (&pass)[4])
{
    const auto [x0, y0, dx, dy] = pass;
    const int channels = Channels(colourType), step = std::max(1, channels * depth / 8);
    RowWriter writer(depth);
    QByteArray rows, previous;
    for (int y = y0, j = 0; y < height; y += dy, ++j) {
        if (x0 >= width)
            break;
        for (int x = x0; x < width; x += dx)
            for (int channel = 0; channel < channels; ++channel)
                writer.Put(Sample(x, y, channel, depth));
        const QByteArray raw = writer.Take();
        rows += Filtered(raw, previous, j % 5, step);
        previous = raw;
    }
    return rows;
}

QByteArray Palette(int colours)
{
    QByteArray palette;
    for (int i = 0; i < colours; ++i)
        palette.append(char(i * 37)).append(char(255 - i * 11)).append(char(i * 5 + 64));
    return palette;
}

void Put32(QByteArray& bytes, int offset, quint32 value) { qToLittleEndian(value, bytes.data() + offset); }

} // namespace

QByteArray PatternPng(int width, int height, int colourType, int depth, bool interlaced)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colourType);
    header[12] = char(interlaced);
    static const int kWhole[4] = {0, 0, 1, 1};
    static const int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray rows;
    if (interlaced)
        for (const auto& pass : kAdam7)
            rows += PassRows(width, height, colourType, depth, pass);
    else
        rows = PassRows(width, height, colourType, depth, kWhole);
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n") + PngChunk("IHDR", header);
    if (colourType == 3)
        png += PngChunk("PLTE", Palette(1 << depth));
    return png + PngChunk("IDAT", Deflated(rows)) + PngChunk("IEND", {});
}

QByteArray PatternBitmap(int width, int height, int bits, bool topDown)
{
    const int colours = bits <= 8 ? 1 << bits : 0;
    const int rowBytes = (width * bits + 31) / 32 * 4, pixelsAt = 54 + colours * 4;
    QByteArray bmp(pixelsAt, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    Put32(bmp, 2, quint32(pixelsAt + rowBytes * height));
    Put32(bmp, 10, quint32(pixelsAt));
    Put32(bmp, 14, 40);
    Put32(bmp, 18, quint32(width));
    Put32(bmp, 22, quint32(topDown ? -height : height));
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(quint16(bits), bmp.data() + 28);
    Put32(bmp, 34, quint32(rowBytes * height));
    const QByteArray palette = Palette(colours);
    for (int i = 0; i < colours; ++i) // blue, green, red and a byte unused
        for (int c = 0; c < 3; ++c)
            bmp[54 + i * 4 + c] = palette[i * 3 + 2 - c];
    RowWriter writer(bits <= 8 ? bits : 8);
    for (int row = 0; row < height; ++row) {
        const int y = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < (bits <= 8 ? 1 : bits / 8); ++channel)
                writer.Put(Sample(x, y, channel, bits <= 8 ? bits : 8));
        bmp += writer.Take().leftJustified(rowBytes, '\0');
    }
    return bmp;
}

QImage PatternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(int(Sample(x, y, 0, 8)), int(Sample(x, y, 1, 8)), int(Sample(x, y, 2, 8))));
    return image;
}

QByteArray PatternJpeg(int width, int height, bool progressive)
{
    const QImage image = PatternImage(width, height);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

} // namespace varnel::ui::test
