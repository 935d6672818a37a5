// The part of a picture that the host's area shows, read by the reader of the kept part,
// against Qt's decode of the whole file cut to that part: the same pixels, byte for byte, as
// the area draws them, whatever the layout of the file.
#include "gif_files.h"
#include "jpeg_files.h"
#include "kept_part_files.h"
#include "picture_files.h"

#include "picture_file/picture_reader.h"
#include "picture_file/picture_refused.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace varnel::ui {
namespace {

constexpr picture_file::PictureExtent kArea{618, 449};
constexpr QRgb kBackground = 0xFF336699; // not white, so that transparent pixels show it

struct KeptPartCase {
    std::string name;
    std::function<QByteArray()> make;
};

void PrintTo(const KeptPartCase& c, std::ostream* os) { *os << c.name; }

// What the area shows of image, as the picture area draws a picture over its background.
QImage Shown(const QImage& image)
{
    QImage area(kArea.width, kArea.height, QImage::Format_RGB32);
    area.fill(kBackground);
    QPainter(&area).drawImage(0, 0, image);
    return area;
}

QImage QtWholeDecodeCut(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader::setAllocationLimit(0);
    const QImage whole = QImageReader(&buffer).read();
    return whole.copy(0, 0, std::min(whole.width(), kArea.width), std::min(whole.height(), kArea.height));
}

class KeptPartTest : public ::testing::TestWithParam<KeptPartCase> {};

TEST_P(KeptPartTest, IsWhatQtDecodesOfTheWholeFileCutToTheArea)
{
    const QByteArray bytes = GetParam().make();
    const QImage expected = QtWholeDecodeCut(bytes);
    ASSERT_FALSE(expected.isNull()) << "Qt reads the file";
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("picture")).toStdString();
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());

    const QImage kept = picture_file::ReadPicture(path, kArea);
    ASSERT_EQ(kept.size(), expected.size());
    EXPECT_EQ(kept.hasAlphaChannel(), expected.hasAlphaChannel());
    const QImage shown = Shown(kept), shownExpected = Shown(expected);
    for (int y = 0; y < shown.height(); ++y)
        ASSERT_EQ(0, memcmp(shown.constScanLine(y), shownExpected.constScanLine(y), size_t(shown.bytesPerLine())))
            << "row " << y;
}

struct Size {
    int width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// Smaller than the area, a pixel larger each way, and larger with a width that ends inside a
// byte at every depth below 8 bits.
constexpr Size kSizes[] = {{300, 200}, {619, 450}, {1001, 700}};

std::vector<KeptPartCase> Bitmaps()
{
    std::vector<KeptPartCase> cases;
    for (const Size size : kSizes) {
        for (const int bits : {1, 4, 8, 24, 32})
            for (const bool topDown : {false, true})
                cases.push_back({"Bmp" + std::to_string(bits) + (topDown ? "TopDown" : "") + "_" + size.Name(),
                                 [=] { return test::PatternBitmap(size.width, size.height, bits, topDown); }});
    }
    return cases;
}

std::vector<KeptPartCase> Pngs()
{
    struct Layout {
        const char* name;
        int colourType, depth;
    };
    constexpr Layout kLayouts[] = {{"Grey1", 0, 1},   {"Grey2", 0, 2},      {"Grey4", 0, 4},    {"Grey8", 0, 8},
                                   {"Grey16", 0, 16}, {"Rgb8", 2, 8},       {"Rgb16", 2, 16},   {"Palette1", 3, 1},
                                   {"Palette4", 3, 4}, {"Palette8", 3, 8},  {"GreyAlpha8", 4, 8}, {"GreyAlpha16", 4, 16},
                                   {"Rgba8", 6, 8},   {"Rgba16", 6, 16}};
    std::vector<KeptPartCase> cases;
    for (const Size size : kSizes)
        for (const Layout layout : kLayouts)
            for (const bool interlaced : {false, true})
                cases.push_back({std::string("Png") + layout.name + (interlaced ? "Interlaced" : "") + "_" + size.Name(),
                                 [=] { return test::PatternPng(size.width, size.height, layout.colourType, layout.depth, interlaced); }});
    return cases;
}

std::vector<KeptPartCase> JpegsAndGifs()
{
    std::vector<KeptPartCase> cases;
    for (const Size size : kSizes) {
        for (const bool progressive : {false, true})
            cases.push_back({std::string("Jpeg") + (progressive ? "Progressive" : "Baseline") + "_" + size.Name(),
                             [=] { return test::PatternJpeg(size.width, size.height, progressive); }});
        cases.push_back({"Gif_" + size.Name(), [=] { return test::GifFile(size.width, size.height); }});
    }
    return cases;
}

std::vector<KeptPartCase> Gifs()
{
    using test::GifLayout;
    struct Variant {
        const char* name;
        std::function<void(GifLayout&)> change;
        bool decodedWhole = false;
    };
    const Variant variants[] = {
        {"Lzw", [](GifLayout&) {}},
        {"FullTableKept", [](GifLayout& g) { g.clearWhenFull = false; }},
        {"Runs", [](GifLayout& g) { g.runs = true; }},
        {"RunsFullTableKept", [](GifLayout& g) { g.runs = true; g.clearWhenFull = false; }},
        {"FourColours", [](GifLayout& g) { g.codeSize = 2; }},
        {"SixteenColours", [](GifLayout& g) { g.codeSize = 4; g.runs = true; }},
        {"Transparent", [](GifLayout& g) { g.transparent = 3; }},
        {"Interlaced", [](GifLayout& g) { g.interlaced = true; }},
        {"InterlacedTransparent", [](GifLayout& g) { g.interlaced = true; g.transparent = 0; }},
        {"LocalPalette", [](GifLayout& g) { g.localPalette = true; }},
        {"TwoImages", [](GifLayout& g) { g.secondImage = true; }},
        {"SmallerImage", [](GifLayout& g) { g.left = 40, g.top = 30, g.width = g.screenWidth / 2, g.height = g.screenHeight - 60; }},
        {"SmallerImageTransparent", [](GifLayout& g) { g.left = 5, g.top = 300, g.width = g.screenWidth - 5, g.height = 100; g.transparent = 1; }},
        {"ImageRightOfTheArea", [](GifLayout& g) { g.left = 620, g.width = std::max(1, g.screenWidth - 620), g.height = g.screenHeight; }},
        {"ImageBelowTheArea", [](GifLayout& g) { g.top = 450, g.width = g.screenWidth, g.height = std::max(1, g.screenHeight - 450); }},
        {"NoScreenSize", [](GifLayout& g) { g.width = g.screenWidth, g.height = g.screenHeight, g.screenWidth = g.screenHeight = 0; }},
        // Left to Qt's whole decode, which holds little at these sizes.
        {"BadCode", [](GifLayout& g) { g.badCodeAt = 3; }, true},
        {"EndsEarly", [](GifLayout& g) { g.pixelsCoded = g.screenWidth * g.screenHeight / 3; }, true},
        {"ImagePastTheScreen", [](GifLayout& g) { g.left = 10, g.width = g.screenWidth, g.height = g.screenHeight; }, true},
        {"InterlacedInThreeRows", [](GifLayout& g) { g.interlaced = true, g.top = 200, g.width = g.screenWidth, g.height = 3; }, true},
    };
    // Past 1024 x 1024 nothing is decoded whole, so there the cut alone reads the file.
    constexpr Size kGifSizes[] = {{300, 200}, {619, 450}, {1001, 700}, {1200, 1000}};
    std::vector<KeptPartCase> cases;
    for (const Size size : kGifSizes)
        for (const Variant& variant : variants)
            if (!variant.decodedWhole || size.width * size.height <= 1024 * 1024)
                cases.push_back({std::string("Gif") + variant.name + "_" + size.Name(), [=] {
                                 GifLayout layout{size.width, size.height};
                                 variant.change(layout);
                                 return test::LzwGif(layout);
                             }});
    return cases;
}

std::vector<KeptPartCase> Jpegs()
{
    using test::JpegLayout;
    using Scans = JpegLayout::Scans;
    struct Variant {
        const char* name;
        std::function<void(JpegLayout&)> change;
    };
    const Variant variants[] = {
        {"Progressive420", [](JpegLayout&) {}},
        {"Progressive422", [](JpegLayout& j) { j.vSampling = 1; }},
        {"Progressive440", [](JpegLayout& j) { j.hSampling = 1; }},
        {"Progressive444", [](JpegLayout& j) { j.hSampling = j.vSampling = 1; }},
        {"ProgressiveGrey", [](JpegLayout& j) { j.components = 1, j.hSampling = j.vSampling = 1; }},
        {"ProgressiveRestarts", [](JpegLayout& j) { j.restartRows = 1; }},
        {"OneScanPerComponent", [](JpegLayout& j) { j.scans = Scans::OnePerComponent; }},
        {"Baseline422", [](JpegLayout& j) { j.scans = Scans::Baseline, j.vSampling = 1; }},
        // Left to Qt's whole decode, which holds little at these sizes.
        {"Unrefined", [](JpegLayout& j) { j.scans = Scans::Unrefined; }},
    };
    // Past the area by a pixel, by less than the margin of a unit of blocks, by more; wider
    // or taller only; and larger.
    constexpr Size kJpegSizes[] = {{619, 450}, {630, 460}, {641, 466}, {618, 1000}, {2000, 449}, {1001, 700}, {1200, 1000}};
    std::vector<KeptPartCase> cases;
    for (const Size size : kJpegSizes)
        for (const Variant& variant : variants)
            cases.push_back({std::string("Jpeg") + variant.name + "_" + size.Name(), [=] {
                                 JpegLayout layout{size.width, size.height};
                                 variant.change(layout);
                                 return test::LibjpegFile(layout);
                             }});
    return cases;
}

const auto kName = [](const auto& info) { return info.param.name; };

INSTANTIATE_TEST_SUITE_P(Bitmaps, KeptPartTest, ::testing::ValuesIn(Bitmaps()), kName);
INSTANTIATE_TEST_SUITE_P(Pngs, KeptPartTest, ::testing::ValuesIn(Pngs()), kName);
INSTANTIATE_TEST_SUITE_P(Gifs, KeptPartTest, ::testing::ValuesIn(Gifs()), kName);
INSTANTIATE_TEST_SUITE_P(JpegsAndGifs, KeptPartTest, ::testing::ValuesIn(JpegsAndGifs()), kName);
INSTANTIATE_TEST_SUITE_P(Jpegs, KeptPartTest, ::testing::ValuesIn(Jpegs()), kName);

QImage ReadKept(const QByteArray& bytes)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("picture.gif")).toStdString();
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return picture_file::ReadPicture(path, kArea);
}

TEST(KeptGifTest, OfAThirtyThousandPixelSquareIsTheArea)
{
    const QImage kept = ReadKept(test::FlatGif(30000, 30000));
    ASSERT_EQ(kept.size(), QSize(kArea.width, kArea.height));
    EXPECT_EQ(kept.pixel(0, 0), kept.pixel(kArea.width - 1, kArea.height - 1));
    EXPECT_EQ(kept.pixel(0, 0), QtWholeDecodeCut(test::FlatGif(700, 500)).pixel(0, 0));
}

TEST(KeptJpegTest, OfAThirtyThousandPixelSquareOfProgressiveScansIsTheArea)
{
    const QImage kept = ReadKept(test::GreyProgressiveJpeg(30000, 30000));
    ASSERT_EQ(kept.size(), QSize(kArea.width, kArea.height));
    EXPECT_EQ(kept.pixel(0, 0), kept.pixel(kArea.width - 1, kArea.height - 1));
    EXPECT_EQ(kept.pixel(0, 0), QtWholeDecodeCut(test::GreyProgressiveJpeg(700, 500)).pixel(0, 0));
}

struct RefusedJpegCase {
    std::string name;
    std::function<QByteArray()> make;
    std::string reason; // or its start, ending in "(" or ": "
};

void PrintTo(const RefusedJpegCase& c, std::ostream* os) { *os << c.name; }

class RefusedJpegTest : public ::testing::TestWithParam<RefusedJpegCase> {};

// Refused whether Qt's whole decode or the decode of the kept blocks finds it.
TEST_P(RefusedJpegTest, SaysWhy)
{
    try {
        ReadKept(GetParam().make());
        FAIL() << "read";
    } catch (const picture_file::PictureRefused& refused) {
        EXPECT_EQ(refused.number(), errors::InvalidPicture);
        const std::string& reason = GetParam().reason;
        EXPECT_EQ(std::string(refused.what()).substr(0, reason.back() == '(' || reason.back() == ' ' ? reason.size() : std::string::npos), reason);
    }
}

QByteArray Progressive(int width, int height) { return test::LibjpegFile({width, height}); }

// A byte in the middle of the last scan's data made a marker that no scan holds.
QByteArray WithBadMarker(QByteArray jpeg)
{
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype at = lastScan + (jpeg.size() - lastScan) / 2;
    jpeg[at] = char(0xFF);
    jpeg[at + 1] = char(0x99);
    return jpeg;
}

INSTANTIATE_TEST_SUITE_P(
    Jpegs, RefusedJpegTest,
    ::testing::Values(
        RefusedJpegCase{"CutShort", [] { return Progressive(2400, 1600).chopped(20000); },
                        "the file is damaged or incomplete (Corrupt JPEG data: premature end of data segment)"},
        RefusedJpegCase{"CutShortDecodedWhole", [] { return Progressive(1001, 700).chopped(5000); },
                        "the file is damaged or incomplete (Corrupt JPEG data: premature end of data segment)"},
        RefusedJpegCase{"BadMarker", [] { return WithBadMarker(Progressive(2400, 1600)); },
                        "Unable to read image data (Corrupt JPEG data: "},
        RefusedJpegCase{"BadMarkerDecodedWhole", [] { return WithBadMarker(Progressive(1001, 700)); },
                        "Unable to read image data (Corrupt JPEG data: "}),
    kName);

// Too large for the fixtures' whole-decode sizes, and read by Qt whole all the same: what the
// decoder of the kept part does not read as Qt does, a damaged stream or an image past its
// screen, costs the memory of the whole picture rather than fail to open.
std::vector<KeptPartCase> LargeGifsQtReadsWhole()
{
    const auto gif = [](test::GifLayout layout) { return [layout] { return test::LzwGif(layout); }; };
    return {{"BadCode", gif({1200, 1000, 0, 0, 0, 0, 8, true, false, -1, false, false, false, 3})},
            {"EndsEarly", gif({1200, 1000, 0, 0, 0, 0, 8, true, false, -1, false, false, false, -1, 5000})},
            {"ImagePastTheScreen", gif({1200, 1000, 0, 1, 1200, 1000})}};
}

INSTANTIATE_TEST_SUITE_P(LargeGifsQtReadsWhole, KeptPartTest, ::testing::ValuesIn(LargeGifsQtReadsWhole()), kName);

} // namespace
} // namespace varnel::ui
