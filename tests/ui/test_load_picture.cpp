/*
 * Checks that LoadPicture opens whole pictures in four formats and answers unusable files with a
 * RuntimeError of the right number and wording. The inputs are generated, and the fixture writes
 * them to a temporary folder of its own for each test, loads them and turns the thrown error into
 * a value to inspect. The damaged PNGs start from one fixed noise image; changes to its compressed
 * stream go through a helper that renews the chunk checksums, so that the fault is met in the
 * stream and not earlier. Several tests load the same file twice, whole and keeping one pixel,
 * because the verdict must not depend on the part that is kept.
 */
#include "captured_stderr.h"
#include "picture_files.h"
#include "png_files.h"
#include "support/case_name.h"

#include "runtime/runtime_error.h"
#include "ui/picture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::ui {
namespace {

using test::BitmapHeader;
using test::CapturedStderr;
using test::Deflated;
using test::Encoded;
using test::GifFile;
using test::GreyJpeg;
using test::GreyPng;
using test::Inflated;
using test::PngChunkCount;
using test::PngCut;
using test::PngStream;
using test::PngWithBadCrc;
using test::PngWithStream;

// Writes the file by the bytes of its name and returns the name.
std::string WriteFile(const std::string& path, const QByteArray& content)
{
    // Binary mode writes the bytes unchanged, and an existing file is emptied first, so a test may
    // write the same name twice.
    std::ofstream file(path, std::ios::binary);
    file.write(content.constData(), content.size());
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    // The stream closes on return, so the caller finds the complete file.
    EXPECT_TRUE(file.good()) << path;
    return path;
}

class LoadPictureTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const QByteArray& content)
    {
        return WriteFile(folder.path().toStdString() + "/" + name, content);
    }

    // The RuntimeError that loading path throws.
    static RuntimeError LoadFailure(const std::string& path, PictureExtent kept = {})
    {
        try {
            // The default extent keeps the whole picture. Only RuntimeError is caught here;
            // another exception would leave the helper and fail the test in GoogleTest itself.
            LoadPicture(path, kept);
        } catch (const RuntimeError& error) {
            return error;
        }
        // ADD_FAILURE marks the test as failed but doesn't leave the function, so a placeholder
        // error numbered 0 goes back to the caller.
        ADD_FAILURE() << path << " loaded";
        return RuntimeError(0, "");
    }

    static bool Mentions(const RuntimeError& error, const QString& text)
    {
        return QString::fromStdString(error.what()).contains(text, Qt::CaseInsensitive);
    }

    // 300 x 200 pixels of stripes, so that every part of an encoded file matters.
    static QImage Stripes()
    {
        // Thirty stripes, 5 pixels wide and 10 apart. A colour component must stay within 0 to
        // 255, hence the modulo: the stripe at x = 260 gets red 4.
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int x = 0; x < 300; x += 10)
            painter.fillRect(x, 0, 5, 200, QColor(x % 256, 100, 200));
        return image;
    }

    QTemporaryDir folder;
};

class CommonFormatTest : public LoadPictureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CommonFormatTest, Reads)
{
    const std::string format = GetParam();
    // Width and height differ, so exchanging them would be noticed.
    QImage image(7, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QByteArray content = format == "gif" ? GifFile(7, 4) : Encoded(image, format.c_str()); // Qt writes no GIF
    const Picture picture = LoadPicture(Write("picture." + format, content));
    EXPECT_EQ(picture.Width(), 7);
    EXPECT_EQ(picture.Height(), 4);
}

INSTANTIATE_TEST_SUITE_P(Formats, CommonFormatTest, ::testing::Values("bmp", "png", "jpg", "gif"),
                         [](const auto& info) { return varnel::test::CaseName(info.param); });

// An empty name is no error: the result is an empty picture, where the name of a missing file
// throws.
TEST_F(LoadPictureTest, NoFileNameGivesNoPicture) { EXPECT_TRUE(LoadPicture("").IsEmpty()); }

TEST_F(LoadPictureTest, ANameThatIsNotUtf8Opens)
{
    QImage image(6, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The blank ends the escape \xe9 and the dot ends \xff. Neither byte is valid UTF-8 here, so a
    // loader that converted the name through UTF-8 would look for another file.
    const std::string path = Write("caf\xe9 \xff.bmp", Encoded(image, "bmp")); // Latin-1 bytes
    EXPECT_EQ(LoadPicture(path).Width(), 6);
}

struct UnreadableCase {
    const char* name;
    // Receives a path in the test's folder and puts there whatever the case needs, or nothing at
    // all. It runs inside the test, not when the cases are registered.
    std::function<std::string(const std::string& path)> make; // returns what to load
    int32_t number;
    const char* reason;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableFileTest : public LoadPictureTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFileTest, IsARunTimeErrorNamingTheFileAndTheReason)
{
    const UnreadableCase& c = GetParam();
    const std::string path = c.make(folder.path().toStdString() + "/" + c.name);
    const RuntimeError error = LoadFailure(path);
    EXPECT_EQ(error.number(), c.number) << error.what();
    // The expected name is decoded as Qt decodes file names, because the case with the byte \xff
    // has no exact text to compare with.
    EXPECT_TRUE(Mentions(error, QFile::decodeName(QByteArray::fromStdString(path)))) << error.what();
    EXPECT_TRUE(Mentions(error, QString::fromUtf8(c.reason))) << error.what();
}

// A PNG of a gradient, so that its pixel data runs to more than one short chunk.
QByteArray GradientPng()
{
    QImage image(64, 64, QImage::Format_RGB32);
    // Red and green reach 63 * 4 = 252 and so fit a byte; the product reaches 3969 and needs the
    // modulo.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) % 256));
    return Encoded(image, "png");
}

QByteArray PngWithAbsurdLength()
{
    QByteArray png = GradientPng();
    // A PNG chunk starts with its length, four bytes big-endian, just before the type, hence the -
    // 4. 0x80000000 is 2147483648, one more than the format allows, and the number that the
    // message must quote.
    qToBigEndian<quint32>(0x80000000u, png.data() + png.indexOf("IDAT") - 4);
    return png;
}

// The head of a PNG and then a million empty chunks, with no IEND: walked in linear time.
QByteArray PngOfEmptyChunks()
{
    QByteArray png = PngCut(GradientPng(), "IDAT", 0);
    // An empty chunk still takes 12 bytes for its length, type and checksum, so this adds 12 MB. A
    // reader that did work for each chunk in proportion to the file's size would make this case
    // very slow.
    return png + test::PngChunk("tEXt", {}).repeated(1'000'000);
}

// Creates nothing, so the path it returns leads to no file.
std::string Missing(const std::string& path) { return path; }

std::string Folder(const std::string& path)
{
    // Makes a directory under the picture's name, so the path exists but can't be read as a file.
    EXPECT_TRUE(QDir().mkpath(QString::fromStdString(path)));
    return path;
}

// The cuts count from the start of the chunk. 8 + 10 passes the length and type and ends ten bytes
// into the data, so the file ends inside a chunk. 6 ends within those first 8 bytes, and 0 drops
// the chunk altogether; both must be reported as a missing IEND.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFileTest,
    ::testing::Values(
        UnreadableCase{"missing.bmp", Missing, errors::FileNotFound, "File not found"},
        UnreadableCase{"missing \xff.bmp", Missing, errors::FileNotFound, "File not found"},
        UnreadableCase{"folder.bmp", Folder, errors::PathFileAccessError, "is a directory"},
        UnreadableCase{"garbage.bmp",
                       [](const std::string& path) { return WriteFile(path, "this is no picture at all"); },
                       errors::InvalidPicture, "Unsupported image format"},
        UnreadableCase{"headers-only.bmp",
                       [](const std::string& path) { return WriteFile(path, BitmapHeader(4, 4)); },
                       errors::InvalidPicture, "incomplete"},
        UnreadableCase{"cut-in-idat.png",
                       [](const std::string& path) { return WriteFile(path, PngCut(GradientPng(), "IDAT", 8 + 10)); },
                       errors::InvalidPicture, "the file is incomplete: it ends inside a chunk"},
        UnreadableCase{"cut-in-chunk-header.png",
                       [](const std::string& path) { return WriteFile(path, PngCut(GradientPng(), "IDAT", 6)); },
                       errors::InvalidPicture, "the file is incomplete: it ends before its IEND chunk"},
        UnreadableCase{"no-iend.png",
                       [](const std::string& path) { return WriteFile(path, PngCut(GradientPng(), "IEND", 0)); },
                       errors::InvalidPicture, "the file is incomplete: it ends before its IEND chunk"},
        UnreadableCase{"a-million-empty-chunks.png",
                       [](const std::string& path) { return WriteFile(path, PngOfEmptyChunks()); },
                       errors::InvalidPicture, "the file is incomplete: it ends before its IEND chunk"},
        UnreadableCase{"absurd-length.png",
                       [](const std::string& path) { return WriteFile(path, PngWithAbsurdLength()); },
                       errors::InvalidPicture, "the file is damaged: a chunk announces 2147483648 bytes"}),
    [](const auto& info) { return varnel::test::CaseName(info.param.name); });

// 128 x 128 pixels of noise: its image data, 385 bytes a row, takes several IDAT chunks.
QByteArray NoisePng()
{
    QImage image(128, 128, QImage::Format_RGB32);
    // A fixed start makes the noise, and so the file, the same on each run. The unsigned
    // arithmetic wraps at 32 bits, and the shift by 8 leaves the upper 24 bits as the colour: the
    // first state, 1015568748, gives 3967065.
    quint32 state = 1;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            image.setPixel(x, y, (state = state * 1664525 + 1013904223) >> 8);
    return Encoded(image, "png");
}

// A row is one filter byte and 128 pixels of three bytes, 385 in all, and 128 rows make 49280. The
// messages expected below quote these totals, so a change of the image's size has to reach them
// too.
constexpr int kNoiseRowBytes = 1 + 128 * 3, kNoiseRowsBytes = 128 * kNoiseRowBytes;

// NoisePng with its zlib stream changed by change, and its CRCs made to hold.
QByteArray NoisePngWithStream(const std::function<QByteArray(QByteArray stream)>& change)
{
    const QByteArray png = NoisePng();
    // With the chunk checksums made to match the changed stream, the chunks pass and the fault is
    // found in the zlib data itself.
    return PngWithStream(png, change(PngStream(png)));
}

QByteArray FlippedAt(QByteArray bytes, qsizetype at)
{
    // Inverting all the bits makes sure that the byte changes, whatever it was. The parameter is a
    // copy, so the caller's bytes stay as they are; at must lie within them.
    bytes[at] = char(~bytes[at]);
    return bytes;
}

struct DamagedPngCase {
    const char* name;
    // Called when the test runs, so registering the cases encodes no image.
    std::function<QByteArray()> make;
    const char* reason;
};

void PrintTo(const DamagedPngCase& c, std::ostream* os) { *os << c.name; }

class DamagedPngTest : public LoadPictureTest, public ::testing::WithParamInterface<DamagedPngCase> {};

// Refused before anything is decoded, so the part that is kept makes no difference, and in
// the reader's words alone: libpng and Qt say nothing.
TEST_P(DamagedPngTest, IsRefusedWithTheReasonWhateverPartIsKeptAndNothingOnStderr)
{
    const std::string path = Write("damaged.png", GetParam().make());
    for (const PictureExtent kept : {PictureExtent{}, PictureExtent{1, 1}}) {
        // A new capture for each load, started before it, so that output of the first can't be
        // counted against the second.
        CapturedStderr stderrText;
        const RuntimeError error = LoadFailure(path, kept);
        EXPECT_EQ(stderrText.Take(), "") << "keeping " << kept.width << " x " << kept.height;
        EXPECT_EQ(error.number(), errors::InvalidPicture) << error.what();
        EXPECT_TRUE(Mentions(error, QString::fromUtf8(GetParam().reason))) << error.what();
    }
}

// The cases cover the chunks' checksums and order, then the compressed stream, then the number of
// row bytes in it. NoIhdrFirst skips the 8-byte signature and removes the 25 bytes of IHDR: 8 of
// length and type, 13 of data and 4 of checksum.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPngTest,
    ::testing::Values(
        DamagedPngCase{"BadCrcInIhdr", [] { return PngWithBadCrc(NoisePng(), "IHDR", 0); },
                       "the file is damaged: chunk IHDR fails its checksum"},
        DamagedPngCase{"BadCrcInAMiddleIdat",
                       [] {
                           // The index counts from 0. With at least three IDAT chunks, which the
                           // NoisePng test ensures, half the count is neither the first nor the
                           // last: 3 / 2 is 1.
                           const QByteArray png = NoisePng();
                           return PngWithBadCrc(png, "IDAT", PngChunkCount(png, "IDAT") / 2);
                       },
                       "the file is damaged: chunk IDAT fails its checksum"},
        DamagedPngCase{"BadCrcInIend", [] { return PngWithBadCrc(NoisePng(), "IEND", 0); },
                       "the file is damaged: chunk IEND fails its checksum"},
        DamagedPngCase{"ChunkTypeNotLetters", [] { return NoisePng().replace("IEND", "IE\x01D"); },
                       "the file is damaged: a chunk's type is not four letters"},
        DamagedPngCase{"NoIhdrFirst", [] { return NoisePng().remove(8, 8 + 13 + 4); },
                       "the file is damaged: it does not begin with its IHDR chunk"},
        DamagedPngCase{"NoImageData", [] { return NoisePngWithStream([](const QByteArray&) { return QByteArray(); }); },
                       "the file is damaged: it holds no image data"},
        DamagedPngCase{"BrokenStreamHeader", [] { return NoisePngWithStream([](QByteArray z) { return FlippedAt(z, 0); }); },
                       "the file is damaged: its image data does not decompress"},
        DamagedPngCase{"BadStreamChecksum",
                       [] { return NoisePngWithStream([](QByteArray z) { return FlippedAt(z, z.size() - 1); }); },
                       "the file is damaged: its image data does not decompress"},
        DamagedPngCase{"StreamCutShort", [] { return NoisePngWithStream([](QByteArray z) { return z.chopped(64); }); },
                       "the file is damaged: its image data ends inside its compressed stream"},
        DamagedPngCase{"StreamRunsOn", [] { return NoisePngWithStream([](QByteArray z) { return z + Deflated("more"); }); },
                       "the file is damaged: its image data runs on past the end of its compressed stream"},
        DamagedPngCase{"ARowShort",
                       [] {
                           // The shortened rows are compressed anew, so the stream is valid with a
                           // matching checksum and only the count gives it away: 49280 - 385 =
                           // 48895.
                           return NoisePngWithStream([](const QByteArray& z) { return Deflated(Inflated(z).chopped(kNoiseRowBytes)); });
                       },
                       "the file is damaged: its image data holds 48895 bytes of rows, its header announces 49280"},
        DamagedPngCase{"ARowOver",
                       [] {
                           // One row of zeros too many, again in a valid stream. The message names
                           // the announced 49280 and not the 49665 that are there.
                           return NoisePngWithStream(
                               [](const QByteArray& z) { return Deflated(Inflated(z) + QByteArray(kNoiseRowBytes, '\0')); });
                       },
                       "the file is damaged: its image data holds more than the 49280 bytes of rows that its header announces"}),
    [](const auto& info) { return varnel::test::CaseName(info.param.name); });

// Where the four bytes of the stream's checksum lie: the IDATs' size, of a stream of size bytes.
struct ChecksumSplitCase {
    const char* name;
    // Given the stream's size because some splits are measured from its end: size - 4 leaves the
    // checksum alone in a second IDAT, and size - 2 puts two of its bytes in each.
    std::function<qsizetype(qsizetype size)> idatSize;
};

void PrintTo(const ChecksumSplitCase& c, std::ostream* os) { *os << c.name; }

class ChecksumSplitTest : public LoadPictureTest, public ::testing::WithParamInterface<ChecksumSplitCase> {
protected:
    std::string NoisePngSplit(bool checksumHolds)
    {
        const QByteArray png = NoisePng();
        QByteArray stream = PngStream(png);
        // The last byte of a zlib stream belongs to its checksum, so the rows still decompress as
        // before and only the final comparison fails. The length doesn't change, so the split
        // falls in the same place as for the valid stream.
        if (!checksumHolds)
            stream = FlippedAt(stream, stream.size() - 1);
        return Write("split.png", PngWithStream(png, stream, GetParam().idatSize(stream.size())));
    }
};

TEST_P(ChecksumSplitTest, AChecksumThatHoldsOpensWhateverPartIsKept)
{
    const std::string path = NoisePngSplit(true);
    for (const PictureExtent kept : {PictureExtent{}, PictureExtent{1, 1}}) {
        const Picture picture = LoadPicture(path, kept);
        // The default extent is no narrower than the image and gives 128; {1, 1} gives 1.
        EXPECT_EQ(picture.Width(), std::min(128, kept.width));
    }
}

TEST_P(ChecksumSplitTest, AChecksumThatFailsIsRefusedWhateverPartIsKept)
{
    const std::string path = NoisePngSplit(false);
    // Keeping one pixel must be refused as well, so the stream has to be followed to its end even
    // when the first row would do.
    for (const PictureExtent kept : {PictureExtent{}, PictureExtent{1, 1}}) {
        CapturedStderr stderrText;
        const RuntimeError error = LoadFailure(path, kept);
        EXPECT_EQ(stderrText.Take(), "");
        EXPECT_TRUE(Mentions(error, "the file is damaged: its image data does not decompress")) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChecksumSplitTest,
    ::testing::Values(ChecksumSplitCase{"InTheLastIdatWithRows", [](qsizetype) { return 8192; }},
                      ChecksumSplitCase{"AloneInTheLastIdat", [](qsizetype size) { return size - 4; }},
                      ChecksumSplitCase{"AcrossTheLastTwoIdats", [](qsizetype size) { return size - 2; }},
                      ChecksumSplitCase{"OneByteAnIdat", [](qsizetype) { return 1; }}),
    [](const auto& info) { return varnel::test::CaseName(info.param.name); });

// Guards what the cases above take for granted: a middle IDAT exists, and the rows add up to the
// announced 49280 bytes.
TEST(NoisePng, TakesSeveralIdatChunksAndOpensWhole)
{
    const QByteArray png = NoisePng();
    EXPECT_GE(PngChunkCount(png, "IDAT"), 3);
    EXPECT_EQ(Inflated(PngStream(png)).size(), kNoiseRowsBytes);
}

struct InterlacedCase {
    quint32 width, height;
    qsizetype rowsBytes; // counted by hand: a filter byte per row of each pass, and the pixels
};

void PrintTo(const InterlacedCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

class InterlacedPngTest : public LoadPictureTest, public ::testing::WithParamInterface<InterlacedCase> {};

// Qt alone decodes the file without a word, so the count is libpng's; a row byte less is refused.
TEST_P(InterlacedPngTest, OpensWithTheRowsOfItsSevenPassesAndNoByteLess)
{
    const auto [width, height, rowsBytes] = GetParam();
    const QByteArray png = GreyPng(width, height, true, QByteArray(rowsBytes, '\0'));
    CapturedStderr qtAlone;
    // Qt's own reader is asked first, to confirm the hand-made count independently; a failure here
    // points to the test's data and not to LoadPicture.
    ASSERT_FALSE(QImage::fromData(png, "png").isNull());
    ASSERT_EQ(qtAlone.Take(), "");
    const Picture picture = LoadPicture(Write("interlaced.png", png));
    EXPECT_EQ(picture.Width(), int(width));
    EXPECT_EQ(picture.Height(), int(height));

    // One byte less must be refused, and the message must quote the full count, which shows that
    // the loader computed the same number.
    const RuntimeError error = LoadFailure(Write("short.png", GreyPng(width, height, true, QByteArray(rowsBytes - 1, '\0'))));
    EXPECT_TRUE(Mentions(error, QStringLiteral("its header announces %1").arg(rowsBytes))) << error.what();
}

// Each sum is filter bytes plus grey pixels of one byte. A pass without pixels has no rows and so
// no filter byte: 9 x 1 has pixels in passes 1, 2, 4 and 6, in numbers 2, 1, 2 and 4, which makes
// 4 + 9 = 13 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, InterlacedPngTest,
                         ::testing::Values(InterlacedCase{1, 1, 1 + 1}, InterlacedCase{5, 3, 7 + 15},
                                           InterlacedCase{8, 8, 15 + 64}, InterlacedCase{9, 1, 4 + 9}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Loads as a plain user, since the superuser may read anything; the exit code is the verdict.
void ExpectPermissionDenied(const std::string& path)
{
    // The group has to change first, because after setuid the process no longer has the right to
    // change it. Exit code 2 tells that the change of user failed, apart from 1 for a wrong
    // result.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        std::_Exit(2);
    try {
        LoadPicture(path);
    } catch (const RuntimeError& error) {
        const QString text = QString::fromStdString(error.what());
        // Success needs the number, the wording and the path together. With one of them wrong, the
        // error is printed and the code is 1, as it is when the file loads.
        if (error.number() == errors::PermissionDenied && text.contains(QStringLiteral("permission denied"), Qt::CaseInsensitive) &&
            text.contains(QString::fromStdString(path)))
            std::_Exit(0);
        std::fprintf(stderr, "%d %s\n", error.number(), error.what());
    }
    std::_Exit(1);
}

TEST_F(LoadPictureTest, AFileWithoutReadPermissionSaysSo)
{
    // In this style the child runs the test binary anew up to the death test instead of going on
    // from a fork, which matters when the process has other threads. The lines below therefore run
    // in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const std::string path = Write("private.bmp", Encoded(image, "bmp"));
    // Lets another user pass through the folder, so that the refusal comes from the file's own
    // mode, set to 0 next.
    ASSERT_EQ(::chmod(folder.path().toLocal8Bit().constData(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EXIT(ExpectPermissionDenied(path), ::testing::ExitedWithCode(0), "");
}

struct TruncatedCase {
    const char* format;
    double keptFraction;
};

void PrintTo(const TruncatedCase& c, std::ostream* os) { *os << c.format << " cut to " << c.keptFraction; }

class TruncatedPictureTest : public LoadPictureTest, public ::testing::WithParamInterface<TruncatedCase> {};

TEST_P(TruncatedPictureTest, IsRefusedAsIncompleteWhileTheWholeFileOpens)
{
    const auto [format, fraction] = GetParam();
    // Compared as std::string, since == on two char pointers would compare addresses.
    const QByteArray whole = std::string(format) == "gif" ? GifFile(300, 200) : Encoded(Stripes(), format);
    const std::string name = std::string("picture.") + format;
    // The whole file has to open first; only then can the refusal below be put down to the cut.
    ASSERT_EQ(LoadPicture(Write(name, whole)).Width(), 300);

    // The conversion rounds down, so at least one byte goes: 0.99 of 1000 bytes keeps 990. The
    // shorter file replaces the whole one under the same name.
    const RuntimeError error = LoadFailure(Write(name, whole.left(qsizetype(whole.size() * fraction))));
    EXPECT_EQ(error.number(), errors::InvalidPicture) << error.what();
    EXPECT_TRUE(Mentions(error, QString::fromStdString(name))) << error.what();
}

INSTANTIATE_TEST_SUITE_P(Formats, TruncatedPictureTest,
                         ::testing::Values(TruncatedCase{"bmp", 1.0 / 3}, TruncatedCase{"bmp", 0.99},
                                           TruncatedCase{"png", 1.0 / 3}, TruncatedCase{"png", 0.99},
                                           TruncatedCase{"jpg", 1.0 / 3}, TruncatedCase{"jpg", 0.9},
                                           TruncatedCase{"gif", 1.0 / 3}, TruncatedCase{"gif", 0.99}),
                         [](const auto& info) { // "bmp_33": a bitmap cut to 33 % of its bytes
                             // A test name can't hold a decimal point, so the fraction becomes a
                             // whole percentage.
                             return std::string(info.param.format) + "_" +
                                    std::to_string(std::lround(info.param.keptFraction * 100));
                         });

class WidePictureTest : public LoadPictureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WidePictureTest, OpensAndKeepsTheTopLeftPart)
{
    QImage image(40000, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    const std::string path = Write(std::string("wide.") + GetParam(), Encoded(image, GetParam()));

    EXPECT_EQ(LoadPicture(path).Width(), 40000);
    // The extent is an upper bound and not a target size: the width is cut from 40000 to 618,
    // while the 3 rows, fewer than 449, stay 3.
    const Picture kept = LoadPicture(path, {618, 449});
    EXPECT_EQ(kept.Width(), 618);
    EXPECT_EQ(kept.Height(), 3);
}

INSTANTIATE_TEST_SUITE_P(Formats, WidePictureTest, ::testing::Values("bmp", "png", "jpg"),
                         [](const auto& info) { return varnel::test::CaseName(info.param); });

TEST_F(LoadPictureTest, AHugeJpegDecodesOnlyTheKeptPartWithinTheAllocationLimit)
{
    const std::string path = Write("huge.jpg", GreyJpeg(9000, 8000)); // 288 MB of pixels
    // The same generator at a small size opens, so the refusal of the whole picture below is due
    // to its size and not to a malformed file.
    ASSERT_EQ(LoadPicture(Write("small.jpg", GreyJpeg(20, 10))).Width(), 20) << "the file is a valid JPEG";

    // At four bytes a pixel the kept part needs about 1.1 MB, so the file that is refused whole
    // further down opens here.
    const Picture kept = LoadPicture(path, {618, 449});
    EXPECT_EQ(kept.Width(), 618);
    EXPECT_EQ(kept.Height(), 449);
    const RuntimeError whole = LoadFailure(path);
    EXPECT_EQ(whole.number(), errors::InvalidPicture);
    EXPECT_TRUE(Mentions(whole, QStringLiteral("9000 x 8000 pixels, more than 256 MB"))) << whole.what();
}

TEST_F(LoadPictureTest, APictureBeyondTheAllocationLimitIsRefusedFromItsHeader)
{
    // Run-length coded rows without a size: nothing tells that the pixels are missing.
    QByteArray header = BitmapHeader(9000, 9000); // 324 MB of pixels
    // BMP fields are little-endian, so writing the low byte sets these small values. At one byte a
    // pixel the rows would take 81 MB, within the limit; the expected refusal goes by four bytes a
    // pixel.
    header[28] = 8;                                // bits per pixel
    header[30] = 1;                                // run lengths of bytes
    const RuntimeError error = LoadFailure(Write("huge.bmp", header));
    EXPECT_EQ(error.number(), errors::InvalidPicture);
    EXPECT_TRUE(Mentions(error, QStringLiteral("9000 x 9000 pixels, more than 256 MB"))) << error.what();
}

} // namespace
} // namespace varnel::ui
