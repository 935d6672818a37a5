/*
 * Checks text measuring and drawing: font heights, face matching, tab stops, the opaque
 * background, the baseline and antialiasing. Records become fonts that SelectedFont keeps selected
 * for a scope; the tests then compare the packed extents from GetTabbedTextExtentA and
 * TabbedTextOutA or scan the pixels of an attached surface. Many expected values are derived from
 * other measurements, so they do not fix exact glyph widths. The results depend on the Liberation
 * fonts being installed.
 */
#include "gdi/gdi.h"

#include "gdi/attached_surface.h"
#include "support/case_name.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace varnel {
namespace {

// An extent packs the width into the low 16 bits and the height into the high 16: 0x00140050 is 80
// wide and 20 high.
int Width(DWORD extent) { return static_cast<int>(extent & 0xFFFF); }
int Height(DWORD extent) { return static_cast<int>(extent >> 16); }

LOGFONTA Record(const char* face, LONG height)
{
    LOGFONTA record{};
    record.lfHeight = height;
    // Copies at most one byte less than the array holds; the zeroed record supplies the terminator
    // that strncpy leaves out for a long name.
    std::strncpy(record.lfFaceName, face, sizeof record.lfFaceName - 1);
    return record;
}

// A font created from a record and selected into dc until the end of the scope.
class SelectedFont {
public:
    // The context must outlive this object. In the tests the surface is declared first, so the
    // font is destroyed before the surface detaches.
    SelectedFont(HDC dc, const LOGFONTA& record) : dc_(dc), font_(CreateFontIndirectA(&record))
    {
        previous_ = SelectObject(dc_, font_);
    }
    ~SelectedFont()
    {
        // Reselecting the previous font comes first, because DeleteObject refuses a font that is
        // still selected.
        SelectObject(dc_, previous_);
        DeleteObject(font_);
    }
    // A copy would restore and delete the same font twice.
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ previous_ = 0;
};

class TextTest : public testing::Test {
protected:
    TextTest() : dc(CreateCompatibleDC(0)) {}
    ~TextTest() override { DeleteDC(dc); }

    DWORD Extent(const LOGFONTA& record, const std::string& text, int tabCount = 0, const int* tabStops = nullptr)
    {
        // The font is selected just for this call, so successive measurements with different
        // records do not affect each other.
        const SelectedFont font(dc, record);
        return GetTabbedTextExtentA(dc, text.data(), static_cast<int>(text.size()), tabCount, tabStops);
    }

    HDC dc;
};

class FontHeightTest : public TextTest, public testing::WithParamInterface<LONG> {};

// A positive height is the cell (ascent + descent), a negative one the em size, which is
// smaller than the cell: the font whose cell equals the negative font's cell is that font.
TEST_P(FontHeightTest, PositiveMeansCellAndNegativeMeansCharacterHeight)
{
    const LONG height = GetParam();
    const DWORD byCell = Extent(Record("Arial", height), "Height");
    EXPECT_EQ(Height(byCell), height);

    const DWORD byCharacter = Extent(Record("Arial", -height), "Height");
    EXPECT_GT(Height(byCharacter), height);
    // Feeds the measured cell height back as a positive height. If -20 gave a cell of 23, a height
    // of 23 must give the same packed extent, width included, and so the same font size.
    const DWORD sameByCell = Extent(Record("Arial", Height(byCharacter)), "Height");
    EXPECT_EQ(sameByCell, byCharacter);
}

INSTANTIATE_TEST_SUITE_P(Heights, FontHeightTest, testing::Values(12, 20, 48, 109),
                         [](const auto& info) { return test::CaseName("Height", info.param); });

TEST_F(TextTest, ZeroHeightGivesADefaultSize)
{
    const int height = Height(Extent(Record("Arial", 0), "Default"));
    // A range and not an exact size, since the default is left to the implementation.
    EXPECT_GE(height, 10);
    EXPECT_LE(height, 24);
}

TEST_F(TextTest, FaceNameResolvesThroughTheSystemsFontMatching)
{
    const std::string text = "Take a Look at the 'modify' routine";
    const DWORD arial = Extent(Record("Arial", -48), text);
    // Arial must be matched to Liberation Sans. The fixed-pitch face then has to differ in width,
    // which shows that the name is not simply ignored.
    EXPECT_EQ(arial, Extent(Record("Liberation Sans", -48), text));
    EXPECT_NE(Width(arial), Width(Extent(Record("Liberation Mono", -48), text)));
}

TEST_F(TextTest, DefaultTabStopsAreEvenlySpaced)
{
    const LOGFONTA arial = Record("Arial", -20);
    const int x = Width(Extent(arial, "x"));
    // The x starts at the first default stop, so taking its own width away leaves the distance to
    // that stop.
    const int spacing = Width(Extent(arial, "\tx")) - x;
    EXPECT_GT(spacing, 4 * x);
    EXPECT_EQ(Width(Extent(arial, "a\tx")), spacing + x) << "a short run ends before the first stop";
    EXPECT_EQ(Width(Extent(arial, "\t\tx")), 2 * spacing + x);
}

TEST_F(TextTest, OneTabStopSetsTheSpacingCountedFromTheTabOrigin)
{
    const LOGFONTA arial = Record("Arial", -20);
    const int x = Width(Extent(arial, "x"));
    const int every37[1] = {37};
    // A single stop repeats: the first x starts at 37, the second tab moves on to 2 * 37 = 74, and
    // the last x adds its width. This needs an x narrower than 37 pixels.
    EXPECT_EQ(Width(Extent(arial, "\tx\tx", 1, every37)), 74 + x);

    test::AttachedSurface surface(200, 40, 0xff000000);
    const SelectedFont font(surface.dc, arial);
    const int every20[1] = {20};
    // The stop at 20 from origin 0 lies 15 pixels right of a text that starts at 5.
    EXPECT_EQ(Width(TabbedTextOutA(surface.dc, 5, 0, "\tx", 2, 1, every20, 0)), 15 + x);
    const int twoStops[2] = {20, 40};
    EXPECT_EQ(GetTabbedTextExtentA(surface.dc, "\tx", 2, 2, twoStops), 0u) << "listed stops are not supported";
}

TEST_F(TextTest, OpaqueOutputFillsExactlyTheCellWithTheBackgroundColour)
{
    constexpr QRgb kUntouched = 0xff5a5b5c;
    test::AttachedSurface surface(80, 50, kUntouched);
    const SelectedFont font(surface.dc, Record("Arial", -20));
    SetBkColor(surface.dc, 0x00332211);
    SetTextColor(surface.dc, 0x00FFFFFF);

    // Spaces draw no glyph pixels, so the cell must show the background colour alone and the white
    // text colour nowhere.
    const DWORD cell = TabbedTextOutA(surface.dc, 7, 5, "   ", 3, 0, nullptr, 0);
    ASSERT_EQ(cell, GetTabbedTextExtentA(surface.dc, "   ", 3, 0, nullptr));
    for (int y = 0; y < surface.image.height(); ++y) {
        for (int x = 0; x < surface.image.width(); ++x) {
            const bool inCell = x >= 7 && x < 7 + Width(cell) && y >= 5 && y < 5 + Height(cell);
            // GDI colours keep red in the low byte, so 0x00332211 is red 0x11, green 0x22 and blue
            // 0x33, the reverse of the order in a QRgb.
            ASSERT_EQ(surface.image.pixel(x, y), inCell ? qRgb(0x11, 0x22, 0x33) : kUntouched) << x << ", " << y;
        }
    }
}

TEST_F(TextTest, GlyphsSitOnTheBaselineAtTheFontsAscent)
{
    test::AttachedSurface surface(60, 50, 0xff000000);
    const SelectedFont font(surface.dc, Record("Arial", -30));
    SetBkColor(surface.dc, 0);
    SetTextColor(surface.dc, 0xFFFFFF);
    // H stands flat on the baseline and has no descender, so its lowest bright row marks the
    // baseline.
    TabbedTextOutA(surface.dc, 4, 3, "H", 1, 0, nullptr, 0);

    // Rows are scanned downwards, so the last match is the lowest. If nothing is drawn, -1 remains
    // and the comparison fails.
    int lowestLitRow = -1;
    for (int y = 0; y < surface.image.height(); ++y)
        for (int x = 0; x < surface.image.width(); ++x)
            if (qBlue(surface.image.pixel(x, y)) > 128)
                lowestLitRow = y;
    QFont liberationSans("Liberation Sans");
    // The em size of 30 pixels corresponds to the record's height of -30.
    liberationSans.setPixelSize(30);
    // The cell starts at row 3 and the baseline lies one ascent below; the last glyph row is just
    // above it. An ascent of 27 would give row 3 + 27 - 1 = 29.
    EXPECT_EQ(lowestLitRow, 3 + QFontMetrics(liberationSans).ascent() - 1);
}

TEST_F(TextTest, WhiteOnBlackIsAntialiasedInGrayLevelsOnly)
{
    test::AttachedSurface surface(300, 40, 0xff000000);
    const SelectedFont font(surface.dc, Record("Arial", -24));
    SetBkColor(surface.dc, 0);
    SetTextColor(surface.dc, 0xFFFFFF);
    const std::string text = "Anti-aliased, oblique strokes: wavy";
    TabbedTextOutA(surface.dc, 0, 0, text.data(), static_cast<int>(text.size()), 0, nullptr, 0);

    std::set<int> levels;
    for (int y = 0; y < surface.image.height(); ++y) {
        for (int x = 0; x < surface.image.width(); ++x) {
            const QRgb pixel = surface.image.pixel(x, y);
            // Subpixel rendering would give the channels different values at glyph edges; equal
            // channels on each pixel rule it out.
            ASSERT_TRUE(qRed(pixel) == qBlue(pixel) && qGreen(pixel) == qBlue(pixel)) << "colour fringe at " << x;
            levels.insert(qBlue(pixel));
        }
    }
    EXPECT_TRUE(levels.contains(0));
    EXPECT_TRUE(levels.contains(255));
    // Without antialiasing there would be two levels, 0 and 255.
    EXPECT_GT(levels.size(), 32u) << "edges are shaded in many gray levels";
}

} // namespace
} // namespace varnel
