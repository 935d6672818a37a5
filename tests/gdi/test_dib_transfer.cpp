/*
 * Checks SetDIBits and GetDIBits, which move pixels between a byte buffer and a bitmap. The
 * fixture selects a 3 x 2 bitmap into a memory context and describes the buffer as 32-bit rows
 * stored bottom-up. Numbered bytes go in through SetDIBits and are looked at either through BitBlt
 * onto a QImage or by reading them back, which pins down row order, byte order, clipping of the
 * row range and the refusal of other descriptions.
 */
#include "gdi/gdi.h"

#include "gdi/attached_surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace varnel {
namespace {

constexpr int kWidth = 3;
constexpr int kHeight = 2;

// The form that the transfers move.
constexpr auto Description = BitmapInfo32;

// Pixel i of the buffer is blue 10i+1, green 10i+2, red 10i+3 and an unused byte 0x77.
std::vector<uint8_t> NumberedPixels(int count)
{
    // Six pixels, the most used here, end at 53, so no value overflows a byte or equals the 0xEE
    // that marks unwritten output.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.insert(bytes.end(), {uint8_t(10 * i + 1), uint8_t(10 * i + 2), uint8_t(10 * i + 3), 0x77});
    return bytes;
}

// Each test gets a fresh context and bitmap, so pixels set by one test are not seen by another.
class DibTransferTest : public testing::Test {
protected:
    void SetUp() override
    {
        dc = CreateCompatibleDC(0);
        bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
        SelectObject(dc, bitmap);
    }
    void TearDown() override
    {
        // The context goes first: DeleteObject refuses a bitmap that is still selected, and the
        // bitmap would be left behind.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }

    HDC dc = 0;
    HBITMAP bitmap = 0;
    // The positive height means bottom-up rows; the top-down case below negates it.
    BITMAPINFO info = Description(kWidth, kHeight);
};

TEST_F(DibTransferTest, FirstRowOfTheBufferIsTheBottomRowInBgrxOrder)
{
    const std::vector<uint8_t> written = NumberedPixels(kWidth * kHeight);
    ASSERT_EQ(SetDIBits(dc, bitmap, 0, kHeight, written.data(), &info, DIB_RGB_COLORS), kHeight);

    // Going through BitBlt gives a view of the bitmap that does not depend on GetDIBits, so the
    // same mistake in both transfers cannot cancel out.
    test::AttachedSurface surface(kWidth, kHeight, 0xff000000);
    ASSERT_EQ(BitBlt(surface.dc, 0, 0, kWidth, kHeight, dc, 0, 0), 1);
    EXPECT_EQ(surface.image.pixel(0, 1), qRgb(3, 2, 1)) << "buffer pixel 0 is the bottom-left pixel";
    EXPECT_EQ(surface.image.pixel(2, 1), qRgb(23, 22, 21));
    EXPECT_EQ(surface.image.pixel(0, 0), qRgb(33, 32, 31)) << "buffer row 1 is the top row";

    std::vector<uint8_t> read(written.size(), 0xEE);
    // DIB_PAL_COLORS is accepted as well and must not alter 32-bit pixels.
    ASSERT_EQ(GetDIBits(dc, bitmap, 0, kHeight, read.data(), &info, DIB_PAL_COLORS), kHeight);
    std::vector<uint8_t> expected = written;
    // Bytes 3, 7, 11 and so on went in as 0x77 but come back as 0, so callers cannot keep data in
    // them.
    for (std::size_t i = 3; i < expected.size(); i += 4)
        expected[i] = 0;
    EXPECT_EQ(read, expected) << "the unused byte reads as 0";
}

TEST_F(DibTransferTest, StartAndLinesPickRowsFromTheBottomAndClipAtTheTop)
{
    const std::vector<uint8_t> written = NumberedPixels(kWidth * kHeight);
    SetDIBits(dc, bitmap, 0, kHeight, written.data(), &info, DIB_RGB_COLORS);

    std::vector<uint8_t> read(written.size(), 0xEE);
    // Five rows are asked for from row 1 of a bitmap with two, so one is copied. It starts with
    // the blue of buffer pixel 3, 10 * 3 + 1 = 31, and byte 12 onwards stays 0xEE.
    EXPECT_EQ(GetDIBits(dc, bitmap, 1, 5, read.data(), &info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(read[0], 31) << "row 1 lands at the start of the buffer";
    EXPECT_EQ(read[4 * kWidth], 0xEE) << "nothing beyond the copied row is written";
    // A start just past the last row is not an error of its own; it gives a count of 0.
    EXPECT_EQ(GetDIBits(dc, bitmap, kHeight, 1, read.data(), &info, DIB_RGB_COLORS), 0);

    const std::vector<uint8_t> topRow(4 * kWidth, 0x40);
    // The buffer holds just the rows being set, so its first byte belongs to row 1 and not to row
    // 0.
    EXPECT_EQ(SetDIBits(dc, bitmap, 1, 1, topRow.data(), &info, DIB_RGB_COLORS), 1);
    GetDIBits(dc, bitmap, 0, kHeight, read.data(), &info, DIB_RGB_COLORS);
    EXPECT_EQ(read[0], 1) << "the bottom row is untouched";
    EXPECT_EQ(read[4 * kWidth], 0x40);
}

struct UnsupportedCase {
    std::string name;
    BITMAPINFO info;
    UINT usage;
};

// Starts from the accepted description and lets the caller spoil one header field, so a refusal
// can be put down to that field. The lambdas passed in capture nothing, which lets them convert to
// the plain function pointer.
BITMAPINFO With(void (*change)(BITMAPINFOHEADER&))
{
    BITMAPINFO info = Description(kWidth, kHeight);
    change(info.bmiHeader);
    return info;
}

TEST_F(DibTransferTest, RefusesEveryOtherFormat)
{
    const UnsupportedCase cases[] = {
        {"24 bits per pixel", With([](BITMAPINFOHEADER& h) { h.biBitCount = 24; }), DIB_RGB_COLORS},
        {"compressed", With([](BITMAPINFOHEADER& h) { h.biCompression = 1; }), DIB_RGB_COLORS},
        {"top-down", With([](BITMAPINFOHEADER& h) { h.biHeight = -kHeight; }), DIB_RGB_COLORS},
        {"other width", With([](BITMAPINFOHEADER& h) { h.biWidth = kWidth + 1; }), DIB_RGB_COLORS},
        {"short header", With([](BITMAPINFOHEADER& h) { h.biSize = 12; }), DIB_RGB_COLORS},
        {"no planes", With([](BITMAPINFOHEADER& h) { h.biPlanes = 0; }), DIB_RGB_COLORS},
        {"unknown colour use", Description(kWidth, kHeight), 2},
    };
    for (const UnsupportedCase& unsupported : cases) {
        std::vector<uint8_t> bits(4 * kWidth * kHeight, 0xEE);
        // GetDIBits gets a copy because the table is const; whatever it might write to the header
        // cannot reach the SetDIBits check below.
        BITMAPINFO description = unsupported.info;
        EXPECT_EQ(GetDIBits(dc, bitmap, 0, kHeight, bits.data(), &description, unsupported.usage), 0)
            << unsupported.name;
        // A refusal must come before any output, leaving the buffer as it was.
        EXPECT_EQ(bits, std::vector<uint8_t>(bits.size(), 0xEE)) << unsupported.name;
        EXPECT_EQ(SetDIBits(dc, bitmap, 0, kHeight, bits.data(), &unsupported.info, unsupported.usage), 0)
            << unsupported.name;
    }
    std::vector<uint8_t> bits(4 * kWidth * kHeight);
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, kHeight, bits.data(), nullptr, DIB_RGB_COLORS), 0);
    // A null buffer gives 0 rows even though the description is valid.
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, kHeight, nullptr, &info, DIB_RGB_COLORS), 0);
}

} // namespace
} // namespace varnel
