// The host's picture reader and `varnel-image put` through the same files: both open the
// good ones, whatever bytes name them, and keep the part that the host's area shows; both
// refuse the damaged ones with the same number and reason, each in its own form; and a
// refused put leaves every pixel of the host's picture as it was.
#include "client_process.h"

#include "ui/kept_part_files.h"
#include "ui/picture_files.h"
#include "ui/png_files.h"

#include "support/case_name.h"
#include "support/wait_until.h"

#include "runtime/runtime_error.h"
#include "ui/picture.h"

#include <QDir>
#include <QFile>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 300, kHeight = 200;

// Every pixel differs from its neighbours, so a part left out or filled in shows.
QImage Pattern()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x + y) % 256));
    return image;
}

QByteArray Whole(const char* format)
{
    return qstrcmp(format, "gif") == 0 ? ui::test::GifFile(kWidth, kHeight) : ui::test::Encoded(Pattern(), format);
}

QByteArray Cut(const char* format, double kept)
{
    const QByteArray whole = Whole(format);
    return whole.left(qsizetype(whole.size() * kept));
}

QByteArray PngCut(const char* chunk, int past) { return ui::test::PngCut(Whole("png"), chunk, past); }

QByteArray PngWithBadCrc(const char* chunk) { return ui::test::PngWithBadCrc(Whole("png"), chunk, 0); }

// CRCs that hold over a zlib stream that does not: an encoder's fault.
QByteArray PngOfBrokenStream()
{
    const QByteArray png = Whole("png");
    QByteArray stream = ui::test::PngStream(png);
    stream[stream.size() / 2] = char(~stream[stream.size() / 2]);
    return ui::test::PngWithStream(png, stream);
}

// What is at a path: a file of bytes, a folder, or nothing.
struct Content {
    enum Kind { File, Folder, Nothing } kind;
    QByteArray bytes;
};

struct PictureFileCase {
    const char* name;
    QByteArray fileName; // bytes, in a fresh folder
    Content content;
    int32_t number;     // the host's run-time error; 0 when the file opens
    const char* reason; // a part of the reason, when it does not
};

void PrintTo(const PictureFileCase& c, std::ostream* out) { *out << c.name; }

// Varnel on the offscreen platform, showing a white picture, and a file named by bytes.
class PictureReaders : public testing::TestWithParam<PictureFileCase> {
protected:
    void SetUp() override
    {
        const QString shown = folder_.filePath(QStringLiteral("shown.png"));
        QImage white(640, 480, QImage::Format_RGB32);
        white.fill(Qt::white);
        ASSERT_TRUE(white.save(shown));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        host_.setProcessEnvironment(environment);
        host_.start(QStringLiteral(VARNEL_HOST_PROGRAM), {shown});
        ASSERT_TRUE(WaitUntil([] { return RunClient({QStringLiteral("info")}).exitCode == 0; }, 30s))
            << "the host published no picture";
        before_ = HostPicture();
        ASSERT_FALSE(before_.isNull());
        path_ = QFile::encodeName(folder_.path()) + '/' + GetParam().fileName;
        ASSERT_NO_FATAL_FAILURE(Make(GetParam().content));
    }

    void TearDown() override
    {
        host_.kill();
        host_.waitForFinished();
    }

    void Make(const Content& content) const
    {
        if (content.kind == Content::Folder) {
            ASSERT_TRUE(QDir().mkdir(QFile::decodeName(path_)));
        }
        if (content.kind != Content::File)
            return;
        std::ofstream file(path_.toStdString(), std::ios::binary);
        file.write(content.bytes.constData(), content.bytes.size());
        ASSERT_TRUE(file.good());
    }

    QImage HostPicture() const
    {
        return GetPictureWith({}, folder_.filePath(QStringLiteral("got.png"))).convertToFormat(QImage::Format_RGB32);
    }

    // As the host's Open loads a picture: keeping what its picture area, and so its grid, holds.
    ui::Picture LoadAsTheHostDoes() const
    {
        return ui::LoadPicture(path_.toStdString(), {before_.width(), before_.height()});
    }

    // What of a picture file the host's area shows, decoded by Qt alone.
    QImage KeptPart(const QByteArray& bytes) const
    {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        reader.setClipRect(QRect({0, 0}, reader.size()).intersected(before_.rect()));
        return reader.read().convertToFormat(QImage::Format_RGB32);
    }

    // The reason in the host's message, "Cannot load the picture 'FILE': REASON".
    QString HostReason(const RuntimeError& error) const
    {
        const QString prefix = QStringLiteral("Cannot load the picture '%1': ").arg(QFile::decodeName(path_));
        const QString message = QString::fromStdString(error.what());
        EXPECT_TRUE(message.startsWith(prefix)) << error.what();
        return message.mid(prefix.size());
    }

    QTemporaryDir folder_;
    QProcess host_;
    QImage before_;   // what the host shows before the put
    QByteArray path_; // of the case's file
};

TEST_P(PictureReaders, BothOpenOrBothRefuseForTheSameReason)
{
    const PictureFileCase& c = GetParam();
    const ClientRun put = RunClientOnFile({QStringLiteral("put")}, path_);
    const QImage after = HostPicture();

    if (c.number == 0) {
        const QImage kept = KeptPart(c.content.bytes);
        ASSERT_FALSE(kept.isNull());
        const ui::Picture picture = LoadAsTheHostDoes();
        EXPECT_EQ(QSize(picture.Width(), picture.Height()), kept.size());
        ASSERT_EQ(put.exitCode, 0) << put.err.toStdString();
        QImage expected = before_;
        QPainter(&expected).drawImage(0, 0, kept);
        EXPECT_EQ(after, expected);
        return;
    }
    QString reason;
    try {
        LoadAsTheHostDoes();
        ADD_FAILURE() << "the host's reader opened it";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), c.number) << error.what();
        reason = HostReason(error);
    }
    EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << reason.toStdString();
    EXPECT_EQ(put.exitCode, 5) << put.err.toStdString();
    const QString clientLine = QStringLiteral("varnel-image: %1: %2\n").arg(QFile::decodeName(path_), reason);
    EXPECT_TRUE(put.err.endsWith(clientLine)) << put.err.toStdString();
    EXPECT_FALSE(put.err.contains(QStringLiteral("libpng"))) << put.err.toStdString();
    EXPECT_EQ(after, before_) << "the refused put changed the host's picture";
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureReaders,
    testing::Values(
        PictureFileCase{"GoodBmp", "good.bmp", {Content::File, Whole("bmp")}, 0, ""},
        PictureFileCase{"GoodPng", "good.png", {Content::File, Whole("png")}, 0, ""},
        PictureFileCase{"GoodJpeg", "good.jpg", {Content::File, Whole("jpg")}, 0, ""},
        PictureFileCase{"GoodGif", "good.gif", {Content::File, Whole("gif")}, 0, ""},
        PictureFileCase{"HugeJpeg", "huge.jpg", {Content::File, ui::test::GreyJpeg(9000, 8000)}, 0, ""},
        PictureFileCase{"LargeBottomUpBmp", "large.bmp", {Content::File, ui::test::PatternBitmap(1001, 700, 24, false)}, 0, ""},
        PictureFileCase{"LargeInterlacedPng", "large.png", {Content::File, ui::test::PatternPng(1001, 700, 6, 8, true)}, 0, ""},
        PictureFileCase{"PngWithBytesAfterIend", "trailing.png", {Content::File, Whole("png") + "trailing bytes"}, 0, ""},
        PictureFileCase{"NameNotUtf8", "caf\xe9 \xff.png", {Content::File, Whole("png")}, 0, ""},
        PictureFileCase{"BmpCutToHalf", "half.bmp", {Content::File, Cut("bmp", 0.5)}, errors::InvalidPicture,
                        "the file is incomplete"},
        PictureFileCase{"JpegTruncated", "cut.jpg", {Content::File, Cut("jpg", 0.9)}, errors::InvalidPicture,
                        "damaged or incomplete"},
        PictureFileCase{"PngTruncated", "cut.png", {Content::File, Cut("png", 0.9)}, errors::InvalidPicture,
                        "the file is incomplete: it ends inside a chunk"},
        PictureFileCase{"PngCutInIdat", "cut-idat.png", {Content::File, PngCut("IDAT", 8 + 10)},
                        errors::InvalidPicture, "the file is incomplete: it ends inside a chunk"},
        PictureFileCase{"PngCutInChunkHeader", "cut-header.png", {Content::File, PngCut("IDAT", 6)},
                        errors::InvalidPicture, "the file is incomplete: it ends before its IEND chunk"},
        PictureFileCase{"PngWithoutIend", "no-iend.png", {Content::File, PngCut("IEND", 0)},
                        errors::InvalidPicture, "the file is incomplete: it ends before its IEND chunk"},
        PictureFileCase{"PngBadCrcInIdat", "crc-idat.png", {Content::File, PngWithBadCrc("IDAT")},
                        errors::InvalidPicture, "the file is damaged: chunk IDAT fails its checksum"},
        PictureFileCase{"PngBadCrcInIend", "crc-iend.png", {Content::File, PngWithBadCrc("IEND")},
                        errors::InvalidPicture, "the file is damaged: chunk IEND fails its checksum"},
        PictureFileCase{"PngBrokenStream", "broken-stream.png", {Content::File, PngOfBrokenStream()},
                        errors::InvalidPicture, "the file is damaged: its image data does not decompress"},
        PictureFileCase{"GifCutShort", "cut.gif", {Content::File, Cut("gif", 0.5)}, errors::InvalidPicture,
                        "it ends inside its first image"},
        PictureFileCase{"EmptyFile", "empty.png", {Content::File, {}}, errors::InvalidPicture,
                        "Unsupported image format"},
        PictureFileCase{"NotAPicture", "notes.png", {Content::File, "this is no picture at all"},
                        errors::InvalidPicture, "Unsupported image format"},
        PictureFileCase{"Directory", "folder.png", {Content::Folder, {}}, errors::PathFileAccessError,
                        "is a directory"},
        PictureFileCase{"Missing", "none.png", {Content::Nothing, {}}, errors::FileNotFound, "File not found"},
        PictureFileCase{"MissingNotUtf8", "caf\xe9 \xff.png", {Content::Nothing, {}}, errors::FileNotFound,
                        "File not found"}),
    [](const auto& info) { return CaseName(info.param.name); });

} // namespace
} // namespace varnel::test
