#include "runtime/runtime_error.h"
#include "ui/picture.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace varnel::ui {
namespace {

class LoadPictureTest : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& content)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // The headers of a 24-bit bitmap file of width x height pixels, without the pixels.
    static QByteArray BitmapHeader(int32_t width, int32_t height)
    {
        QByteArray header(54, '\0');
        auto put32 = [&](int offset, uint32_t value) { qToLittleEndian(value, header.data() + offset); };
        header[0] = 'B';
        header[1] = 'M';
        put32(2, 54);
        put32(10, 54); // pixels follow the headers
        put32(14, 40); // BITMAPINFOHEADER
        put32(18, static_cast<uint32_t>(width));
        put32(22, static_cast<uint32_t>(height));
        qToLittleEndian<uint16_t>(1, header.data() + 26);  // planes
        qToLittleEndian<uint16_t>(24, header.data() + 28); // bits per pixel
        return header;
    }

    // The RuntimeError that loading path throws.
    static RuntimeError LoadFailure(const QString& path)
    {
        try {
            LoadPicture(path.toStdString());
        } catch (const RuntimeError& error) {
            return error;
        }
        ADD_FAILURE() << path.toStdString() << " loaded";
        return RuntimeError(0, "");
    }

    static bool Mentions(const RuntimeError& error, const QString& text)
    {
        return QString::fromStdString(error.what()).contains(text);
    }

    QTemporaryDir folder;
};

TEST_F(LoadPictureTest, ReadsTheCommonFormats)
{
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (const char* format : {"bmp", "png", "jpg"}) {
        const QString path = folder.filePath(QStringLiteral("picture.%1").arg(format));
        ASSERT_TRUE(image.save(path, format)) << format;
        const Picture picture = LoadPicture(path.toStdString());
        EXPECT_EQ(picture.Width(), 5) << format;
        EXPECT_EQ(picture.Height(), 3) << format;
    }
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("gif")); // Qt cannot write one to try
    EXPECT_TRUE(LoadPicture("").IsEmpty());
}

TEST_F(LoadPictureTest, AFileThatCannotBeReadIsARunTimeErrorNamingTheFileAndTheReason)
{
    const QString missing = folder.filePath(QStringLiteral("missing.bmp"));
    const QString garbage = Write(QStringLiteral("garbage.bmp"), "this is no picture at all");
    const QString truncated = Write(QStringLiteral("truncated.bmp"), BitmapHeader(4, 4));

    for (const QString& path : {missing, garbage, truncated}) {
        const RuntimeError error = LoadFailure(path);
        EXPECT_EQ(error.number(), path == missing ? errors::FileNotFound : errors::InvalidPicture) << error.what();
        EXPECT_TRUE(Mentions(error, path)) << error.what();
        QImageReader reader(path);
        reader.read();
        EXPECT_TRUE(Mentions(error, reader.errorString())) << error.what();
    }
}

struct OversizedCase {
    int32_t width;
    int32_t height;
};

void PrintTo(const OversizedCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }

class OversizedPictureTest : public LoadPictureTest, public ::testing::WithParamInterface<OversizedCase> {};

TEST_P(OversizedPictureTest, IsRefusedFromItsHeader)
{
    const auto [width, height] = GetParam();
    const RuntimeError error = LoadFailure(Write(QStringLiteral("huge.bmp"), BitmapHeader(width, height)));
    EXPECT_EQ(error.number(), errors::InvalidPicture);
    EXPECT_TRUE(Mentions(error, QStringLiteral("%1 x %2 pixels").arg(width).arg(height))) << error.what();
}

INSTANTIATE_TEST_SUITE_P(Sizes, OversizedPictureTest,
                         ::testing::Values(OversizedCase{32767, 1},     // past the 16-bit loops
                                           OversizedCase{1, 40000},
                                           OversizedCase{9000, 9000})); // 324 MB of pixels

} // namespace
} // namespace varnel::ui
