/*
 * Checks drawtext by drawing on plain grey images and comparing the pixels, the returned ypos and
 * the number of live GDI objects. Drawing goes through DrawStamp, with a Stamp whose defaults a
 * test changes only where its case needs it. Positions depend on the height of the text's cell,
 * which varies with the font, so TextExtent measures it and FontSizeForCellHeight searches for a
 * size that gives a wanted height. The fixture stops a test at once unless the screen has 15 twips
 * per pixel, the number the measuring relies on.
 */
#include "drawing_fixture.h"

#include "gdi/gdi.h"
#include "runtime/numeric.h"
#include "runtime/runtime_error.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <ostream>

namespace varnel::test {
namespace {

// The alpha is 0xff because QImage::pixel returns that for an RGB32 image, and the two are
// compared directly.
constexpr QRgb kGrey = 0xff808080;

QImage Grey(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kGrey);
    return image;
}

struct Extent {
    int w, h;
};

// The full-size text's cell, measured as drawtext measures it.
Extent TextExtent(const Stamp& stamp)
{
    LOGFONTA record{};
    // Turns points into pixels at 15 twips each: size 36 gives -36 * 20 / 15 = -48. A negative
    // height asks GDI for the character height, so the cell measured below can be higher than 48.
    record.lfHeight = RoundToInt32(-stamp.fontsize * 20 / 15.0);
    // The face is fixed, so the result fits only stamps that keep the default font name.
    std::strcpy(record.lfFaceName, "Arial");
    const HDC dc = CreateCompatibleDC(0);
    const HFONT font = CreateFontIndirectA(&record);
    const HGDIOBJ previous = SelectObject(dc, font);
    const DWORD extent = GetTabbedTextExtentA(dc, stamp.text.data(), static_cast<int>(stamp.text.size()), 0, nullptr);
    // The previous font goes back first, since a font must not be deleted while it is selected
    // into a context.
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    // The low word is the width and the high word the height.
    return {static_cast<int>(extent & 0xFFFF), static_cast<int>(extent >> 16)};
}

// A font size whose text cell is h high.
std::optional<int32_t> FontSizeForCellHeight(int h)
{
    // Takes the smallest size that fits, measured with the default text and font. A font may skip
    // a height altogether, and then there is no result.
    for (int32_t fontsize = 1; fontsize <= 150; ++fontsize) {
        Stamp stamp;
        stamp.fontsize = fontsize;
        if (TextExtent(stamp).h == h)
            return fontsize;
    }
    return std::nullopt;
}

struct YposCase {
    int32_t ypos;
    int h;
    // The top is ypos - h / 2 with a half rounded to the even number: 170 - 26.5 = 143.5 gives
    // 144, and 171 - 26.5 = 144.5 gives 144 too.
    int32_t expected;
};

std::ostream& operator<<(std::ostream& out, const YposCase& c)
{
    return out << "ypos " << c.ypos << ", h " << c.h;
}

// h / 2 is exact for an even h; for an odd h the box starts at the even neighbour.
class DrawTextYposTest : public DrawingTest, public testing::WithParamInterface<YposCase> {};

TEST_P(DrawTextYposTest, ReturnsTheTopOfTheTextBox)
{
    const YposCase& c = GetParam();
    const std::optional<int32_t> fontsize = FontSizeForCellHeight(c.h);
    ASSERT_TRUE(fontsize) << "no font size gives a cell of " << c.h;
    QImage image = Grey(600, 300);
    Stamp stamp;
    stamp.ypos = c.ypos;
    stamp.fontsize = *fontsize;
    EXPECT_EQ(DrawStamp(image, stamp), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawTextYposTest,
                         testing::Values(YposCase{170, 54, 143}, YposCase{170, 53, 144}, YposCase{171, 53, 144},
                                         YposCase{169, 53, 142}),
                         [](const auto& info) {
                             // Both numbers go into the name because 170 and 53 each occur in
                             // several cases.
                             return CaseName("Ypos", info.param.ypos) + CaseName("Cell", info.param.h);
                         });

TEST_F(DrawingTest, ReleasesEveryObjectItCreates)
{
    QImage image = Grey(600, 300);
    const std::size_t before = gdi::LiveObjectCount();
    DrawStamp(image, Stamp{});
    EXPECT_EQ(gdi::LiveObjectCount(), before);
    // Without this check the counts would also agree if nothing had been drawn.
    EXPECT_NE(image, Grey(600, 300)) << "the text was drawn";
}

TEST_F(DrawingTest, ReleasesEveryObjectWhenTheBlendFails)
{
    QImage image = Grey(600, 300);
    const std::size_t before = gdi::LiveObjectCount();
    Stamp stamp;
    stamp.opacity = std::numeric_limits<double>::quiet_NaN();
    // The exception passes through DrawStamp, whose surface context detaches in its destructor, so
    // the count below must balance here too.
    EXPECT_THROW(DrawStamp(image, stamp), RuntimeError) << "a channel value of NaN converts to no byte";
    EXPECT_EQ(gdi::LiveObjectCount(), before);
    EXPECT_EQ(image, Grey(600, 300));
}

TEST_F(DrawingTest, TextThatMeasuresNothingLeavesTargetAndYposAlone)
{
    QImage image = Grey(100, 100);
    const std::size_t before = gdi::LiveObjectCount();
    Stamp empty;
    empty.text = "";
    empty.ypos = 40;
    // A cell without height has no half to take off, so ypos comes back as given.
    EXPECT_EQ(DrawStamp(image, empty), 40);
    EXPECT_EQ(image, Grey(100, 100));
    EXPECT_EQ(gdi::LiveObjectCount(), before);
}

TEST_F(DrawingTest, HighByteOfTheColourIsIgnored)
{
    QImage plain = Grey(600, 200);
    QImage flagged = Grey(600, 200);
    Stamp stamp;
    stamp.ypos = 60;
    stamp.color = 0x0040A0FF;
    DrawStamp(plain, stamp);
    // Only the top byte differs from the first drawing; the three colour bytes stay the same.
    stamp.color = 0x7F40A0FF;
    DrawStamp(flagged, stamp);
    EXPECT_EQ(flagged, plain);
    EXPECT_NE(plain, Grey(600, 200));
}

TEST_F(DrawingTest, OpacityZeroChangesNothing)
{
    QImage image = Grey(600, 200);
    Stamp stamp;
    stamp.ypos = 60;
    stamp.opacity = 0.0;
    DrawStamp(image, stamp);
    EXPECT_EQ(image, Grey(600, 200));
}

// The half-size text fills the left half and the bottom half of the box: nothing changes
// above the returned ypos plus h / 2 rows, nor right of xpos + w / 2.
TEST_F(DrawingTest, HalfSizeTextLiesInTheBottomLeftOfTheBox)
{
    QImage image = Grey(600, 200);
    Stamp stamp;
    stamp.xpos = 20;
    stamp.ypos = 100;
    const Extent extent = TextExtent(stamp);
    const int32_t top = DrawStamp(image, stamp);
    // The smallest rectangle around the pixels that are no longer grey, empty when nothing was
    // drawn.
    const QRect changed = [&] {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != kGrey)
                    box |= QRect(x, y, 1, 1);
        return box;
    }();
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_GE(changed.top(), top + extent.h / 2);
    // QRect's bottom and right are the last pixels inside it, hence h - 1 here and the strict
    // comparison for the right edge.
    EXPECT_LE(changed.bottom(), top + extent.h - 1);
    EXPECT_GE(changed.left(), stamp.xpos);
    EXPECT_LT(changed.right(), stamp.xpos + extent.w / 2);
    EXPECT_GT(changed.right(), stamp.xpos + extent.w / 2 - 10) << "the text reaches across the half width";
}

struct OverhangCase {
    const char* name;
    int32_t xpos, ypos;
};

std::ostream& operator<<(std::ostream& out, const OverhangCase& c) { return out << c.name; }

class DrawTextOverhangTest : public DrawingTest, public testing::WithParamInterface<OverhangCase> {};

// Drawn on a small target, the text shows exactly as the same part of it drawn on a
// target large enough for the whole box.
TEST_P(DrawTextOverhangTest, TargetLosesOnlyThePartOutside)
{
    // The margin must be even: with an odd cell height, an odd shift would turn the rounding of
    // the half the other way and move the large drawing by one row.
    constexpr int kMargin = 400;
    const OverhangCase& c = GetParam();
    QImage small = Grey(120, 40);
    QImage large = Grey(120 + 2 * kMargin, 40 + 2 * kMargin);
    Stamp stamp;
    stamp.xpos = c.xpos;
    stamp.ypos = c.ypos;
    DrawStamp(small, stamp);
    stamp.xpos += kMargin;
    stamp.ypos += kMargin;
    DrawStamp(large, stamp);

    // Rules out that the two images agree only because the text missed the small target.
    EXPECT_NE(small, Grey(120, 40));
    EXPECT_EQ(small, large.copy(kMargin, kMargin, 120, 40));
}

// The first box runs past the right and bottom of the 120 x 40 target. The second starts 150
// pixels to its left and, at 8 less half a cell, above its top.
INSTANTIATE_TEST_SUITE_P(Cases, DrawTextOverhangTest,
                         testing::Values(OverhangCase{"OffTheRightAndBottom", 30, 35},
                                         OverhangCase{"OffTheLeftAndTop", -150, 8}),
                         RowName{});

} // namespace
} // namespace varnel::test
