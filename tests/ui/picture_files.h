#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace varnel::ui::test {

// The headers of a 24-bit bitmap file of width x height pixels, without the pixels.
QByteArray BitmapHeader(int32_t width, int32_t height);

// A whole GIF file of one image: width x height pixels of a diagonal pattern.
QByteArray GifFile(int width, int height);

// A whole baseline JPEG file of width x height mid-grey pixels in three components, made
// without an encoder: every block's coefficients are 0, coded in one bit each by tables of
// one code, so a huge picture is a small file.
QByteArray GreyJpeg(int width, int height);

// A PNG file up to `past` bytes into its first chunk of type ("IDAT"): 0 ends just before it.
QByteArray PngCut(const QByteArray& png, const char* type, int past);

// image as a file of format ("bmp", "png", "jpg").
QByteArray Encoded(const QImage& image, const char* format);

} // namespace varnel::ui::test
