/*
 * Checks the drawing surface of a picture box pixel by pixel. The shared fixture builds a fresh 8
 * by 6 box on a form for each test that uses it. Tests draw with PSet, SetPicture or a blit
 * through the device context, then mostly read back with Point and compare against the palette's
 * background colour. Fixtures derived from it run the same checks over tables of coordinates and
 * colours. Palettes and widgets need a live QApplication, so the program's main must create one
 * before these tests run.
 */
#include "gdi/gdi.h"
#include "runtime/runtime_error.h"
#include "support/accessible_lookup.h"
#include "support/case_name.h"
#include "ui/form.h"
#include "ui/picture.h"
#include "ui/picture_box.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace varnel::ui {
namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 6;

int32_t PaletteColourValue(QPalette::ColorRole role)
{
    const QColor colour = QApplication::palette().color(QPalette::Active, role);
    // Packs red into the low byte, the order Point returns: red 0x11, green 0x22, blue 0x33 give
    // 0x332211. Alpha is dropped.
    return colour.red() | colour.green() << 8 | colour.blue() << 16;
}

class PictureBoxTest : public ::testing::Test {
protected:
    // Goes row by row, so pixel (x, y) sits at index y * kWidth + x; (3, 2) is element 19.
    std::vector<int32_t> AllPixels() const
    {
        std::vector<int32_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(picture.Point(float(x), float(y)));
        return pixels;
    }

    // Must stay declared before picture, which is constructed with a reference to it; members are
    // destroyed in reverse order, so the box goes first.
    Form form{"Picture box", 40, 30, StartUpPosition::WindowsDefault};
    PictureBox picture{form, 1, 2, kWidth, kHeight};
    const int32_t background = PaletteColourValue(QPalette::Base);
};

TEST_F(PictureBoxTest, StartsWithTheSystemColoursAndItsSizeInPixels)
{
    EXPECT_EQ(picture.ScaleWidth(), float(kWidth));
    EXPECT_EQ(picture.ScaleHeight(), float(kHeight));
    // The colour properties keep the symbolic system value; ResolveColour turns such a value into
    // the RGB number that pixels hold.
    EXPECT_EQ(picture.BackColor(), kWindowBackground);
    EXPECT_EQ(picture.ForeColor(), kWindowText);
    EXPECT_EQ(ResolveColour(kWindowText), PaletteColourValue(QPalette::Text));
    EXPECT_THROW(ResolveColour(static_cast<int32_t>(0x80000063u)), RuntimeError);
    // Parentheses matter here: they ask for 48 copies of background, where braces would make a
    // two-element vector.
    EXPECT_EQ(AllPixels(), std::vector<int32_t>(kWidth * kHeight, background));
}

struct OutsidePoint {
    float x;
    float y;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type.
void PrintTo(const OutsidePoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

class PictureBoxOutsideTest : public PictureBoxTest, public ::testing::WithParamInterface<OutsidePoint> {};

TEST_P(PictureBoxOutsideTest, ReadsMinusOneAndWritesNothingOutsideTheDrawingArea)
{
    const auto [x, y] = GetParam();
    const std::vector<int32_t> before = AllPixels();
    // -1 cannot be mistaken for a drawn colour, since even a pixel written as -1 reads back as
    // 0xFFFFFF.
    EXPECT_EQ(picture.Point(x, y), -1);
    picture.PSet(x, y, 0x0000FF);
    // Comparing the whole area also catches a write that wraps, such as (8, 0) landing on (0, 1)
    // in a row-major buffer.
    EXPECT_EQ(AllPixels(), before);
}

// NaN compares false with everything, so a check of the form x < 0 || x >= width would let it
// through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Points, PictureBoxOutsideTest,
                         ::testing::Values(OutsidePoint{-1, 0}, OutsidePoint{0, -1}, OutsidePoint{kWidth, 0},
                                           OutsidePoint{0, kHeight}, OutsidePoint{kWidth - 0.5f, 0}, // rounds to 8
                                           OutsidePoint{-0.6f, 0}, OutsidePoint{1e30f, 0}, OutsidePoint{kNaN, 0},
                                           OutsidePoint{0, kInfinity}, OutsidePoint{-kInfinity, 0}),
                         [](const auto& info) {
                             using varnel::test::CaseName;
                             // Case names must be unique within the suite, and several points
                             // share an x or a y, so both coordinates go into the name.
                             return CaseName("X", info.param.x) + CaseName("Y", info.param.y);
                         });

struct WrittenColour {
    const char* name;
    int32_t written;
    int32_t read;
};

void PrintTo(const WrittenColour& c, std::ostream* os) { *os << std::hex << "0x" << static_cast<uint32_t>(c.written); }

class PictureBoxColourTest : public PictureBoxTest, public ::testing::WithParamInterface<WrittenColour> {};

// The top byte is ignored: 0x7F654321 reads back as 0x654321. PSet does not resolve system colours
// either, so 0x80000005 draws the plain colour 5.
TEST_P(PictureBoxColourTest, DrawsTheLowThreeBytes)
{
    picture.PSet(3, 2, GetParam().written);
    EXPECT_EQ(picture.Point(3, 2), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Colours, PictureBoxColourTest,
                         ::testing::Values(WrittenColour{"MinusOne", -1, 0xFFFFFF}, // -1 draws white
                                           WrittenColour{"ThreeBytes", 0x00332211, 0x00332211},
                                           WrittenColour{"FourBytes", static_cast<int32_t>(0x7F654321), 0x00654321},
                                           WrittenColour{"HighBitSet", static_cast<int32_t>(0x80000005u), 0x000005},
                                           WrittenColour{"Zero", 0, 0}),
                         varnel::test::RowName{});

struct RoundedPoint {
    float x;
    int pixel;
};

void PrintTo(const RoundedPoint& p, std::ostream* os) { *os << p.x; }

class PictureBoxRoundingTest : public PictureBoxTest, public ::testing::WithParamInterface<RoundedPoint> {};

// Ties go to the even neighbour: 2.5 lands on 2 but 3.5 on 4. At the left edge -0.5 becomes 0 and
// is still inside, while -0.6 becomes -1 and is outside.
TEST_P(PictureBoxRoundingTest, RoundsCoordinatesToTheNearestPixelHalvesToEven)
{
    picture.PSet(GetParam().x, 0, 0x123456);
    for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(picture.Point(float(x), 0), x == GetParam().pixel ? 0x123456 : background) << "x = " << x;
    // Reading at the same fractional coordinate shows that Point rounds the way PSet does.
    EXPECT_EQ(picture.Point(GetParam().x, 0), 0x123456);
}

INSTANTIATE_TEST_SUITE_P(Coordinates, PictureBoxRoundingTest,
                         ::testing::Values(RoundedPoint{1.4f, 1}, RoundedPoint{1.6f, 2}, RoundedPoint{2.5f, 2},
                                           RoundedPoint{3.5f, 4}, RoundedPoint{-0.5f, 0}, RoundedPoint{7.4f, 7}),
                         [](const auto& info) { return varnel::test::CaseName("X", info.param.x); });

TEST_F(PictureBoxTest, RepaintsFromTheBackingImageWithRedInTheLowByte)
{
    picture.PSet(2, 1, 0x00332211);
    // (1, 2) is where the fixture places the box, so childAt hits its top-left corner.
    QWidget* area = test::WindowTitled(QStringLiteral("Picture box"))->childAt(1, 2);
    ASSERT_NE(area, nullptr);
    // grab renders the widget through its painting code, so this checks what is shown and not just
    // what Point reports.
    const QImage shown = area->grab().toImage();
    EXPECT_EQ(shown.size(), QSize(kWidth, kHeight));
    // qRgb takes red first, whereas the number given to PSet holds red, 0x11, in its lowest byte.
    EXPECT_EQ(shown.pixel(2, 1), qRgb(0x11, 0x22, 0x33));
    EXPECT_EQ(QColor(shown.pixel(0, 0)), QApplication::palette().color(QPalette::Active, QPalette::Base));
}

TEST_F(PictureBoxTest, ShowsAPictureTopLeftUnscaledWithTheBackgroundElsewhere)
{
    QTemporaryDir folder;
    QImage image(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(10 * x, 20 * y, 77));
    const QString file = folder.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(image.save(file));
    picture.PSet(7, 5, 0x0000FF); // the picture replaces what was drawn before

    picture.SetPicture(LoadPicture(file.toStdString()));

    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Pixel (2, 1) has red 20, green 20 and blue 77, giving 0x4D1414.
            const int32_t expected = x < 3 && y < 2 ? (10 * x) | (20 * y) << 8 | 77 << 16 : background;
            EXPECT_EQ(picture.Point(float(x), float(y)), expected) << x << ", " << y;
        }
}

TEST_F(PictureBoxTest, DrawingThroughTheDeviceContextLandsInThePixels)
{
    const HDC dc = picture.hDC();
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(picture.hDC(), dc); // one context for the control's life

    // A black 3 x 2 bitmap copied to (2, 1).
    const HDC memory = CreateCompatibleDC(dc);
    // Nothing is drawn into the bitmap, so the expected 0 relies on its pixels starting out as
    // zero.
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 2);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    ASSERT_TRUE(BitBlt(dc, 2, 1, 3, 2, memory, 0, 0, SRCCOPY));
    // Win32 rules forbid deleting a bitmap while it is selected into a context, so the old one
    // goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);

    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The blit covers columns 2 to 4 and rows 1 to 2; the upper bounds are exclusive.
            const bool inBlit = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(picture.Point(float(x), float(y)), inBlit ? 0 : background) << x << ", " << y;
        }
}

// Its announcements reach only a real accessibility bridge: see the end-to-end tests.
TEST_F(PictureBoxTest, ADescriptionIsReadAfterTheName)
{
    form.Show();
    EXPECT_EQ(varnel::test::AccessibleDescription(QStringLiteral("Picture box"), QStringLiteral("Picture")), QString());
    picture.SetDescription("sunset.png, 8 x 6 pixels");
    EXPECT_EQ(varnel::test::AccessibleDescription(QStringLiteral("Picture box"), QStringLiteral("Picture")),
              QStringLiteral("sunset.png, 8 x 6 pixels"));
}

TEST(PictureBoxLifetimeTest, ReleasesItsDeviceContextWithTheControl)
{
    Form form("Lifetime", 10, 10, StartUpPosition::WindowsDefault);
    // Counted once the form exists, so later differences come from the box and its context alone.
    const auto before = gdi::LiveObjectCount();
    HDC dc = 0;
    {
        PictureBox picture(form, 0, 0, 4, 4);
        dc = picture.hDC();
        EXPECT_EQ(gdi::LiveObjectCount(), before + 1);
    }
    EXPECT_EQ(gdi::LiveObjectCount(), before);
    // dc is only a copied handle value; once the box is gone, using it must report failure.
    EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
}

} // namespace
} // namespace varnel::ui
