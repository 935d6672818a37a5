#pragma once

#include <QByteArray>

namespace varnel::ui::test {

// How a GIF file of one image (or two) is laid out and coded, for the readers of its kept
// part. Its image data is coded by a real LZW compressor, its table growing to 4096 entries.
struct GifLayout {
    int screenWidth, screenHeight;
    int left = 0, top = 0, width = 0, height = 0; // the first image; 0 x 0 fills the screen
    int codeSize = 8;                             // 2 to 8: the image has 1 << codeSize colours
    bool clearWhenFull = true; // else the full table is kept, and codes stay 12 bits
    bool interlaced = false;
    int transparent = -1; // the index a graphic control block makes transparent
    bool localPalette = false;
    bool secondImage = false;
    bool runs = false; // pixels in long runs of one colour, coded by entries that extend themselves
    int badCodeAt = -1; // this code is replaced by one past the table's end
    int pixelsCoded = -1; // the end code comes after so many pixels (-1: all of them)
};

QByteArray LzwGif(const GifLayout& layout);

// A GIF of width x height pixels of one colour, coded as it is at its smallest: each code
// the entry that it defines itself, so a huge screen is a small file.
QByteArray FlatGif(int width, int height);

} // namespace varnel::ui::test
