#include "plugin/text_blend.h"

#include "runtime/numeric.h"
#include "runtime/runtime_error.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <ostream>

namespace varnel {
namespace {

using Bgrx = std::array<uint8_t, 4>;

// A text pixel whose green and red bytes are lit: only the blue byte may count as coverage.
Bgrx TextPixel(uint8_t blue) { return {blue, 0xFF, 0xFF, 0xFF}; }

PixelArray Fill(int pixels, Bgrx pixel)
{
    PixelArray bytes;
    for (int i = 0; i < pixels; ++i)
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
}

Bgrx PixelAt(const PixelArray& bytes, int index)
{
    return {bytes[4 * index], bytes[4 * index + 1], bytes[4 * index + 2], bytes[4 * index + 3]};
}

struct BlendCase {
    const char* name;
    std::array<uint8_t, 4> coverage; // blue bytes of the block's four text pixels
    Bgrx background;
    ColourBytes colour;
    double opacity;
    Bgrx expected;
};

std::ostream& operator<<(std::ostream& out, const BlendCase& blend) { return out << blend.name; }

class BlendTest : public testing::TestWithParam<BlendCase> {};

// One 2 x 2 block over a one-colour background: the block's target pixel (0, 0) gets
// the expected bytes, and the other three result pixels keep the background.
TEST_P(BlendTest, BlendsOneBlock)
{
    const BlendCase& blend = GetParam();
    PixelArray text;
    for (uint8_t blue : blend.coverage) {
        const Bgrx pixel = TextPixel(blue);
        text.insert(text.end(), pixel.begin(), pixel.end());
    }
    const PixelArray background = Fill(4, blend.background);
    PixelArray result = background;

    BlendHalfSizeText(text, background, result, 2, 2, blend.colour, blend.opacity);

    EXPECT_EQ(PixelAt(result, 0), blend.expected);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(PixelAt(result, i), blend.background) << "pixel " << i;
}

constexpr ColourBytes kWhite{255, 255, 255};
constexpr ColourBytes kOrange{250, 120, 10}; // red, green, blue all different

INSTANTIATE_TEST_SUITE_P(
    Cases, BlendTest,
    testing::Values(
        BlendCase{"UntouchedBlockKeepsItsPixel", {0, 0, 0, 0}, {10, 20, 30, 0x5A}, kWhite, 1.0, {10, 20, 30, 0x5A}},
        BlendCase{"FullCoverageAtOpacity1TakesTheColour", {255, 255, 255, 255}, {10, 20, 30, 0x5A}, kOrange,
                  1.0, {10, 120, 250, 0x5A}},
        BlendCase{"HalvesRoundToEven", {255, 255, 255, 255}, {0, 0, 2, 0}, kWhite, 0.5, {128, 128, 128, 0}},
        BlendCase{"Opacity0ChangesNothing", {255, 255, 255, 255}, {10, 20, 30, 0}, kOrange, 0.0, {10, 20, 30, 0}},
        BlendCase{"CoverageIsTheMeanOfTheFourBlueBytes", {255, 255, 0, 0}, {100, 100, 100, 0}, kOrange, 1.0,
                  {55, 110, 175, 0}},
        BlendCase{"OpacityAbove1HoldsBrighterChannelsAt255", {255, 255, 255, 255}, {200, 200, 200, 0},
                  kWhite, 2.0, {255, 255, 255, 0}},
        BlendCase{"OpacityAbove1HoldsDarkerChannelsAt0", {255, 255, 255, 255}, {200, 200, 200, 0},
                  ColourBytes{0, 0, 0}, 2.0, {0, 0, 0, 0}},
        BlendCase{"WeightIsCoverageOver4Over255TimesOpacity", {51, 0, 0, 0}, {0, 0, 0, 0}, kWhite, 0.6,
                  {8, 8, 8, 0}}),
    test::RowName{});

struct GeometryCase {
    const char* name;
    int16_t w, h;
    int litX, litY;     // the only text pixel with coverage, y from the bottom
    int expectedTarget; // index of the one result pixel that changes, or -1 for none
};

std::ostream& operator<<(std::ostream& out, const GeometryCase& geometry) { return out << geometry.name; }

class BlendGeometryTest : public testing::TestWithParam<GeometryCase> {};

TEST_P(BlendGeometryTest, BlockFeedsTheHalfSizePixel)
{
    const GeometryCase& geometry = GetParam();
    const int pixels = geometry.w * geometry.h;
    PixelArray text = Fill(pixels, TextPixel(0));
    text[4 * (geometry.litY * geometry.w + geometry.litX)] = 255;
    const PixelArray background = Fill(pixels, {0, 0, 0, 0});
    PixelArray result = background;

    BlendHalfSizeText(text, background, result, geometry.w, geometry.h, kWhite, 1.0);

    for (int i = 0; i < pixels; ++i) {
        const Bgrx expected = i == geometry.expectedTarget ? Bgrx{64, 64, 64, 0} : Bgrx{0, 0, 0, 0};
        EXPECT_EQ(PixelAt(result, i), expected) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlendGeometryTest,
    testing::Values(GeometryCase{"TopRightBlockOf4x4", 4, 4, 3, 3, 1 * 4 + 1},
                    GeometryCase{"OddWidthDropsTheRightmostColumn", 5, 4, 4, 0, -1},
                    GeometryCase{"OddWidthKeepsTheColumnBeforeIt", 5, 4, 3, 1, 1},
                    GeometryCase{"OddHeightDropsTheTopRow", 4, 5, 0, 4, -1},
                    GeometryCase{"OddHeightKeepsTheRowBelowIt", 4, 5, 0, 3, 1 * 4},
                    GeometryCase{"OnePixelWideSamplesNoBlock", 1, 4, 0, 0, -1},
                    GeometryCase{"OnePixelHighSamplesNoBlock", 4, 1, 0, 0, -1}),
    test::RowName{});

// One channel of the blend written out in doubles, as the routine states it.
uint8_t ReferenceChannel(int coverage, uint8_t background, uint8_t colour, double opacity)
{
    const double a = coverage / 4.0 / 255.0 * opacity;
    double v = (1 - a) * background + colour * a;
    if (v > 255)
        v = 255.0;
    if (v < 0)
        v = 0.0;
    return RoundToByte(v);
}

class BlendFormulaTest : public testing::TestWithParam<double> {};

// Every coverage (0 to 1020) against every background and colour value, at the opacities
// the plug-in stamps with: block (s, b) has coverage s over background b in each channel,
// and the three channels take three colour values per call.
TEST_P(BlendFormulaTest, MatchesTheFormulaForEveryCoverageBackgroundAndColour)
{
    const double opacity = GetParam();
    constexpr int kCoverages = 4 * 255 + 1;
    constexpr int16_t w = 2 * kCoverages;
    constexpr int16_t h = 2 * 256;
    PixelArray text(4 * w * h, 0);
    PixelArray background(4 * w * h, 0);
    for (int s = 0; s < kCoverages; ++s)
        for (int b = 0; b < 256; ++b) {
            for (int i = 0; i < 4; ++i) // s spread over the block's four blue bytes
                text[4 * ((2 * b + i / 2) * w + 2 * s + i % 2)] = static_cast<uint8_t>(std::clamp(s - 255 * i, 0, 255));
            for (int c = 0; c < 3; ++c)
                background[4 * (b * w + s) + c] = static_cast<uint8_t>(b);
        }
    for (int first = 0; first < 256; first += 3) {
        const std::array<uint8_t, 3> colour{static_cast<uint8_t>(first), static_cast<uint8_t>((first + 1) % 256),
                                            static_cast<uint8_t>((first + 2) % 256)}; // blue, green, red
        PixelArray result = background;
        BlendHalfSizeText(text, background, result, w, h, ColourBytes{colour[2], colour[1], colour[0]}, opacity);
        for (int s = 0; s < kCoverages; ++s)
            for (int b = 0; b < 256; ++b)
                for (int c = 0; c < 3; ++c) {
                    const uint8_t expected = ReferenceChannel(s, static_cast<uint8_t>(b), colour[c], opacity);
                    if (result[4 * (b * w + s) + c] != expected) { // gtest's check only where it fails: 67 million values
                        ASSERT_EQ(result[4 * (b * w + s) + c], expected)
                            << "coverage " << s << ", background " << b << ", colour " << int(colour[c]);
                    }
                }
    }
}

INSTANTIATE_TEST_SUITE_P(PluginOpacities, BlendFormulaTest, testing::Values(0.6, 0.2),
                         [](const auto& info) { return test::CaseName("Opacity", info.param); });

// A weight that is not a number reaches no byte: the blend fails as the rounding does.
TEST(BlendNotANumberTest, FailsWithAnOverflow)
{
    const PixelArray text = Fill(4, TextPixel(255));
    const PixelArray background = Fill(4, {10, 20, 30, 0});
    for (const double opacity : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::max()}) {
        PixelArray result = background;
        try {
            BlendHalfSizeText(text, background, result, 2, 2, kWhite, opacity);
            ADD_FAILURE() << "opacity " << opacity << " blended";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), errors::Overflow) << "opacity " << opacity;
        }
    }
}

TEST(BlendSizeTest, RefusesArraysOfAnotherSize)
{
    const PixelArray right(4 * 4, 0);
    const PixelArray wrong(4 * 3, 0);
    PixelArray result = right;
    EXPECT_THROW(BlendHalfSizeText(wrong, right, result, 2, 2, kWhite, 1.0), RuntimeError);
    EXPECT_THROW(BlendHalfSizeText(right, right, result, 2, 3, kWhite, 1.0), RuntimeError);
}

} // namespace
} // namespace varnel
