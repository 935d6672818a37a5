#include "drawing_fixture.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace varnel::test {
namespace {

// A pixel differs when a channel is this far off; a few may, as font rasterisers change.
constexpr int kChannelTolerance = 16;
constexpr double kDifferingShareAllowed = 0.002;

// The plug-in's picture area with both stamps of Modify Image on a mid-grey picture.
QImage ModifiedPicture()
{
    QImage picture(593, 377, QImage::Format_RGB32);
    picture.fill(qRgb(128, 128, 128));
    DrawStamp(picture, Stamp{});
    Stamp second;
    second.text = "It's very cool.";
    second.ypos = 210;
    second.opacity = 0.2;
    second.fontsize = 82;
    DrawStamp(picture, second);
    return picture;
}

int ChannelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Black where the pictures agree, brighter where they differ (amplified 4 times).
QImage Difference(const QImage& a, const QImage& b, int& differing)
{
    QImage difference(a.size(), QImage::Format_RGB32);
    differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const int distance = ChannelDistance(a.pixel(x, y), b.pixel(x, y));
            differing += distance > kChannelTolerance;
            const int level = std::min(255, 4 * distance);
            difference.setPixel(x, y, qRgb(level, level, level));
        }
    }
    return difference;
}

// VARNEL_WRITE_REFERENCE=1 writes the reference picture instead of comparing with it.
TEST_F(DrawingTest, ModifyImageStampsMatchTheReferencePicture)
{
    const QImage picture = ModifiedPicture();
    if (qEnvironmentVariableIsSet("VARNEL_WRITE_REFERENCE")) {
        ASSERT_TRUE(picture.save(VARNEL_REFERENCE_PICTURE));
        GTEST_SKIP() << "wrote " << VARNEL_REFERENCE_PICTURE;
    }
    const QImage reference = QImage(VARNEL_REFERENCE_PICTURE).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(reference.size(), picture.size()) << "reference picture missing or of another size";

    int differing = 0;
    const QImage difference = Difference(picture, reference, differing);
    const int allowed = static_cast<int>(kDifferingShareAllowed * picture.width() * picture.height());
    if (differing > allowed) {
        const QString path = QDir(QString::fromStdString(testing::TempDir())).filePath("modify_image_difference.png");
        difference.save(path);
        ADD_FAILURE() << differing << " pixels differ (" << allowed << " allowed); difference picture at "
                      << path.toStdString();
    }
}

// The plug-in stamps the lines of plugin/stamp.h, which must be the ones pictured above.
TEST_F(DrawingTest, ThePluginsStampLinesAreTheOnesPictured)
{
    AttachedSurface surface(593, 377, qRgb(128, 128, 128));
    for (const StampLine& line : kStampLines)
        drawtext(surface.dc, line);
    EXPECT_EQ(surface.image, ModifiedPicture());
}

} // namespace
} // namespace varnel::test
