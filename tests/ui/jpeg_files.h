#pragma once

#include <QByteArray>

namespace varnel::ui::test {

// How a JPEG file of the kept-part pattern is laid out, for the readers of its kept part;
// written by libjpeg, the library Qt's reader decodes with.
struct JpegLayout {
    enum class Scans {
        Progressive,     // libjpeg's usual progression, every coefficient refined to the full
        OnePerComponent, // sequential, each component in a scan of its own
        Unrefined,       // progressive, every coefficient left a bit short of full precision
        Baseline,        // sequential, one scan
    };
    int width, height;
    Scans scans = Scans::Progressive;
    int components = 3;                // 1: greyscale
    int hSampling = 2, vSampling = 2;  // of the first component; the others' are 1 x 1
    int restartRows = 0;               // a restart marker after every so many rows of units
};

QByteArray LibjpegFile(const JpegLayout& layout);

// A progressive greyscale JPEG of width x height mid-grey pixels, made without an encoder:
// its DC scan codes each block in one bit, and its AC scan all of them in runs of up to
// 32767 blocks, so a huge picture is a small file.
QByteArray GreyProgressiveJpeg(int width, int height);

} // namespace varnel::ui::test
