/*
 * Turns the 13 bytes of IHDR data into a picture's size, bits per pixel and interlacing, and from
 * these gives the passes its rows come in and the bytes of one row. The length of the inflated
 * data is the sum, over the passes, of row bytes times rows.
 */
#include "picture_file/png_header.h"

#include <QtEndian>

namespace varnel::picture_file {
namespace {

// 0 stands for an unknown colour type, on which ReadPngHeader refuses the header.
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

constexpr PngPass kWhole[] = {{0, 0, 1, 1}};
constexpr PngPass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

} // namespace

std::optional<PngHeader> ReadPngHeader(const QByteArray& ihdr)
{
    if (ihdr.size() != 13)
        return std::nullopt;
    const int depth = ihdr[8], channels = Channels(ihdr[9]), interlace = ihdr[12];
    if (channels == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) || interlace > 1)
        return std::nullopt;
    return PngHeader{qFromBigEndian<quint32>(ihdr.constData()), qFromBigEndian<quint32>(ihdr.constData() + 4),
                     qint64(channels) * depth, interlace == 1};
}

std::span<const PngPass> PngPasses(const PngHeader& header)
{
    return header.interlaced ? std::span<const PngPass>(kAdam7) : std::span<const PngPass>(kWhole);
}

// Bits round up to whole bytes: 10 pixels of 1 bit take 1 + 17 / 8 = 3 bytes.
qint64 PngRowBytes(qint64 pixels, qint64 bitsPerPixel) { return pixels == 0 ? 0 : 1 + (pixels * bitsPerPixel + 7) / 8; }

} // namespace varnel::picture_file
