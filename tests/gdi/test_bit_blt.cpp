/*
 * Checks how BitBlt clips a copy between two surfaces, copies within one surface and answers a
 * raster operation other than copy. The two parameterized tests fill their source from
 * SourcePixel, call BitBlt once and compare the whole destination with a value worked out pixel by
 * pixel, so a stray write fails as surely as a missing one.
 */
#include "gdi/gdi.h"

#include "gdi/attached_surface.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>

namespace varnel {
namespace {

constexpr int kSourceWidth = 5;
constexpr int kSourceHeight = 4;
constexpr int kDestWidth = 6;
constexpr int kDestHeight = 5;
// Blue is 12 here and 200 in SourcePixel, so an untouched pixel cannot pass for a copied one. The
// alpha is ff because QImage::pixel reports RGB32 pixels as opaque and the comparison includes the
// alpha.
constexpr QRgb kUntouched = 0xff0a0b0c;

// Every source pixel is different, so a copy from the wrong place shows.
QRgb SourcePixel(int x, int y) { return qRgb(x * 40, y * 50, 200); }

struct BlitCase {
    const char* name;
    int x, y, width, height, sourceX, sourceY;
};

std::ostream& operator<<(std::ostream& out, const BlitCase& blit) { return out << blit.name; }

class BitBltClippingTest : public testing::TestWithParam<BlitCase> {};

// The destination pixel (px, py) takes the source pixel it maps to when it lies in the
// rectangle and that source pixel exists; every other pixel keeps its value.
TEST_P(BitBltClippingTest, CopiesOnlyWhatLiesInsideBothContexts)
{
    const BlitCase& blit = GetParam();
    test::AttachedSurface source(kSourceWidth, kSourceHeight, 0);
    for (int y = 0; y < kSourceHeight; ++y)
        for (int x = 0; x < kSourceWidth; ++x)
            source.image.setPixel(x, y, SourcePixel(x, y));
    test::AttachedSurface dest(kDestWidth, kDestHeight, kUntouched);

    // Clipping is no failure: the result is 1 even when no pixel is left to copy, as in Empty.
    EXPECT_EQ(BitBlt(dest.dc, blit.x, blit.y, blit.width, blit.height, source.dc, blit.sourceX, blit.sourceY), 1);

    for (int py = 0; py < kDestHeight; ++py) {
        for (int px = 0; px < kDestWidth; ++px) {
            // Maps back from destination to source. In SourceOffTheLeftAndTop, pixel (2, 1) comes
            // from (2 - 0 - 2, 1 - 0 - 1) = (0, 0), while (1, 1) would need source column -1 and
            // so keeps its value.
            const int sx = px - blit.x + blit.sourceX;
            const int sy = py - blit.y + blit.sourceY;
            const bool inRectangle = px >= blit.x && px < blit.x + blit.width && py >= blit.y &&
                                     py < blit.y + blit.height;
            const bool inSource = sx >= 0 && sx < kSourceWidth && sy >= 0 && sy < kSourceHeight;
            const QRgb expected = inRectangle && inSource ? SourcePixel(sx, sy) : kUntouched;
            EXPECT_EQ(dest.image.pixel(px, py), expected) << "at " << px << ", " << py;
        }
    }
}

// Clipping the left or top edge must also shift where reading starts: DestinationOffTheLeftAndTop
// leaves columns 0 to 2 of row 0, which come from source columns 2 to 4 of row 3.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, BitBltClippingTest,
    testing::Values(BlitCase{"InsideBoth", 1, 1, 3, 2, 1, 1},
                    BlitCase{"SourceOffTheLeftAndTop", 0, 0, 4, 4, -2, -1},
                    BlitCase{"SourceOffTheRightAndBottom", 0, 0, 4, 4, 3, 2},
                    BlitCase{"DestinationOffTheLeftAndTop", -2, -3, 5, 4, 0, 0},
                    BlitCase{"DestinationOffTheRightAndBottom", 4, 3, 5, 4, 0, 0},
                    BlitCase{"OffBothSidesAtOnce", -1, 3, 7, 7, 2, -2},
                    BlitCase{"EntirelyOutsideTheSource", 0, 0, 3, 3, 9, 9},
                    BlitCase{"EntirelyOutsideTheDestination", -9, 0, 3, 3, 0, 0},
                    BlitCase{"Empty", 0, 0, 0, 3, 0, 0}),
    test::RowName{});

struct SelfCopyCase {
    const char* name;
    int dx, dy; // where a 3 x 3 block at (1, 1) of a 5 x 5 surface moves
};

std::ostream& operator<<(std::ostream& out, const SelfCopyCase& copy) { return out << copy.name; }

class BitBltSelfCopyTest : public testing::TestWithParam<SelfCopyCase> {};

TEST_P(BitBltSelfCopyTest, CopyWithinOneContextReadsThePixelsAsTheyWere)
{
    const SelfCopyCase& copy = GetParam();
    test::AttachedSurface surface(5, 5, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            surface.image.setPixel(x, y, SourcePixel(x, y));
    // With offsets of at most 1 the moved block stays within rows and columns 0 to 4, so overlap
    // is tested without clipping.
    ASSERT_EQ(BitBlt(surface.dc, 1 + copy.dx, 1 + copy.dy, 3, 3, surface.dc, 1, 1), 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // For Right, (3, 1) must show the old (2, 1). A copy running left to right in place
            // would already have overwritten that pixel with (1, 1).
            const bool moved = x - copy.dx >= 1 && x - copy.dx <= 3 && y - copy.dy >= 1 && y - copy.dy <= 3;
            EXPECT_EQ(surface.image.pixel(x, y), moved ? SourcePixel(x - copy.dx, y - copy.dy) : SourcePixel(x, y))
                << x << ", " << y;
        }
}

// Opposite directions are paired because a fixed copying order that survives one of them spoils
// the other.
INSTANTIATE_TEST_SUITE_P(Overlaps, BitBltSelfCopyTest,
                         testing::Values(SelfCopyCase{"Right", 1, 0}, SelfCopyCase{"Left", -1, 0},
                                         SelfCopyCase{"Down", 0, 1}, SelfCopyCase{"Up", 0, -1},
                                         SelfCopyCase{"DownAndLeft", -1, 1}, SelfCopyCase{"UpAndRight", 1, -1}),
                         test::RowName{});

TEST(BitBltTest, RefusesRasterOperationsOtherThanCopy)
{
    test::AttachedSurface source(2, 2, 0xffffffff);
    test::AttachedSurface dest(2, 2, kUntouched);
    constexpr DWORD kSourcePaint = 0x00EE0086;
    // The source is white and the destination dark, so a copy or a paint would change pixel (0,
    // 0); its old value shows that the refusal came before drawing.
    EXPECT_EQ(BitBlt(dest.dc, 0, 0, 2, 2, source.dc, 0, 0, kSourcePaint), 0);
    EXPECT_EQ(dest.image.pixel(0, 0), kUntouched);
}

} // namespace
} // namespace varnel
