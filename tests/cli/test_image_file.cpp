// Image files as colour values, red in the low byte: each lossless format gives back what
// was written, and every file that cannot be had is refused naming it.
#include "cli/image_file.h"

#include "runtime/runtime_error.h"
#include "support/case_name.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace varnel::cli {
namespace {

// Every channel differs in every pixel, so a swapped or dropped channel shows.
Bitmap Sample()
{
    // Red runs from 10 to 15, green from 100 to 105 and blue from 200 to 205, so the ranges never
    // meet. The first pixel is 10 | 100 << 8 | 200 << 16 = 0xC8640A.
    Bitmap bitmap{3, 2, {}};
    for (int32_t i = 0; i < 6; ++i)
        bitmap.colours.push_back((10 + i) | (100 + i) << 8 | (200 + i) << 16);
    return bitmap;
}

class ImageFileFormat : public testing::TestWithParam<const char*> {
protected:
    QTemporaryDir folder_;
};

TEST_P(ImageFileFormat, GivesBackWhatWasWritten)
{
    const std::string name = folder_.filePath(QStringLiteral("picture.") + GetParam()).toStdString();
    WriteImageFile(name, Sample());
    const Bitmap read = ImageFile(name).Read();
    EXPECT_EQ(read.width, 3);
    EXPECT_EQ(read.height, 2);
    EXPECT_EQ(read.colours, Sample().colours);
}

// The comparison is exact, so a format that loses detail cannot be listed here. "PNG" checks that
// an extension in capitals is accepted too.
INSTANTIATE_TEST_SUITE_P(Lossless, ImageFileFormat, testing::Values("png", "bmp", "ppm", "PNG"),
                         [](const auto& info) { return test::CaseName(info.param); });

TEST(ImageFile, ReadKeepsTheTopLeftPartWithinTheSizeGiven)
{
    QTemporaryDir folder;
    const std::string name = folder.filePath(QStringLiteral("picture.png")).toStdString();
    WriteImageFile(name, Sample());
    const Bitmap kept = ImageFile(name).Read(2, 1);
    EXPECT_EQ(kept.width, 2);
    EXPECT_EQ(kept.height, 1);
    // At takes the column first: of the 3 by 2 picture, the first two pixels of the top row stay,
    // while the third column and the second row are dropped.
    EXPECT_EQ(kept.colours, (std::vector<int32_t>{Sample().At(0, 0), Sample().At(1, 0)}));
}

TEST(ImageFile, ColoursAreRedInTheLowByte)
{
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("red.png"));
    QImage image(1, 1, QImage::Format_RGB32);
    // Qt keeps red in bits 16 to 23, the opposite end from Bitmap. Reading and writing are each
    // checked against Qt, because a round trip alone would not notice red and blue swapped in both
    // directions.
    image.setPixel(0, 0, qRgb(255, 0, 0));
    ASSERT_TRUE(image.save(name));
    EXPECT_EQ(ImageFile(name.toStdString()).Read().colours, std::vector<int32_t>{0xFF});
    // 0xFF0000 has its set bits in the third byte, which is blue in a Bitmap, so Qt must see pure
    // blue.
    WriteImageFile(name.toStdString(), {1, 1, {0xFF0000}});
    EXPECT_EQ(QImage(name).pixel(0, 0), qRgb(0, 0, 255));
}

TEST(ImageFile, ANameWithoutExtensionIsWrittenAsPng)
{
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("picture"));
    WriteImageFile(name.toStdString(), Sample());
    // The name gives no hint, so the format reported comes from the file's content.
    QImageReader reader(name);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(ImageFile(name.toStdString()).Read().colours, Sample().colours);
}

struct RefusedCase {
    const char* name;
    // True runs WriteImageFile with the sample, false reads the file.
    bool write;
    const char* file; // in a fresh folder
    int32_t number;
    // Only a part of the message; the test looks for it and for the full file name separately.
    const char* says;
};

// Without this GoogleTest would print the raw bytes of the struct in its messages.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedFile : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, IsARunTimeErrorNamingTheFile)
{
    const RefusedCase& c = GetParam();
    QTemporaryDir folder;
    // Made for each case, though only read_not_a_picture opens it: a file that exists and can be
    // read, but holds no picture.
    QFile text(folder.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    text.close();
    const std::string name = folder.filePath(QString::fromLatin1(c.file)).toStdString();
    try {
        if (c.write)
            WriteImageFile(name, Sample());
        else
            ImageFile(name).Read();
        // Reached only when the call did not throw. An exception of another type leaves the test
        // body, and GoogleTest reports that as a failure as well.
        ADD_FAILURE() << "accepted";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), c.number);
        const std::string what = error.what();
        EXPECT_NE(what.find(name), std::string::npos) << what;
        EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFile,
    testing::Values(RefusedCase{"read_missing", false, "none.png", errors::FileNotFound, "File not found"},
                    RefusedCase{"read_folder", false, ".", errors::PathFileAccessError, "is a directory"},
                    RefusedCase{"read_not_a_picture", false, "notes.txt", errors::InvalidPicture, "format"},
                    RefusedCase{"write_unknown_format", true, "picture.unknown", errors::InvalidPicture,
                                "unsupported format 'unknown'; it can write "},
                    RefusedCase{"write_into_missing_folder", true, "none/picture.png", errors::FileNotFound,
                                "no such folder"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace varnel::cli
