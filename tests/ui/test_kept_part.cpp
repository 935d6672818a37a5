// The part of a picture that the host's area shows, read by the reader of the kept part,
// against Qt's decode of the whole file cut to that part: the same pixels, byte for byte, as
// the area draws them, whatever the layout of the file.
#include "kept_part_files.h"
#include "picture_files.h"

#include "picture_file/picture_reader.h"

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

const auto kName = [](const auto& info) { return info.param.name; };

INSTANTIATE_TEST_SUITE_P(Bitmaps, KeptPartTest, ::testing::ValuesIn(Bitmaps()), kName);
INSTANTIATE_TEST_SUITE_P(Pngs, KeptPartTest, ::testing::ValuesIn(Pngs()), kName);
INSTANTIATE_TEST_SUITE_P(JpegsAndGifs, KeptPartTest, ::testing::ValuesIn(JpegsAndGifs()), kName);

} // namespace
} // namespace varnel::ui
