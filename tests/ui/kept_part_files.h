#pragma once

#include <QByteArray>
#include <QImage>

namespace varnel::ui::test {

// Picture files of width x height pixels in which every pixel differs from its neighbours, in
// the layouts a reader of the kept part must cut alike: each is decoded whole by Qt to tell
// what the kept part must hold.

// A bitmap of bits per pixel (1, 4 and 8 with a palette of as many colours, 24, or 32 of
// which the fourth byte is unused), its rows from the bottom up or, topDown, from the top.
QByteArray PatternBitmap(int width, int height, int bits, bool topDown);

// A PNG of colour type (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA) and bits per
// sample (1 to 16, as the type allows), interlaced or not; its rows filtered by turns with
// each of PNG's five filters, so that a cut row must keep what its filter refers to.
QByteArray PatternPng(int width, int height, int colourType, int depth, bool interlaced);

// The pattern as RGB pixels, for Qt's writers.
QImage PatternImage(int width, int height);

// A JPEG of the pattern, written by Qt, progressive or baseline.
QByteArray PatternJpeg(int width, int height, bool progressive);

} // namespace varnel::ui::test
