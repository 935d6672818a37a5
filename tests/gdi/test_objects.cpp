/*
 * Checks the lifetime of GDI objects: which handles a context holds, when they can be deleted and
 * what calls on unusable handles return. A selected bitmap or font cannot be deleted until it is
 * displaced or its context ends, so the tests depend on the order of SelectObject, DeleteDC and
 * DeleteObject. Several compare LiveObjectCount with a value taken at the start, which shows leaks
 * and early deletion without assuming that the count begins at zero.
 */
#include "gdi/gdi.h"

#include "gdi/attached_surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace varnel {
namespace {

LOGFONTA Arial(LONG height)
{
    // Fields left unset are zero, so the font depends on height and face alone.
    LOGFONTA record{};
    record.lfHeight = height;
    std::strcpy(record.lfFaceName, "Arial");
    return record;
}

TEST(GdiObjectsTest, SelectedObjectsOutliveDeleteUntilTheirContextEnds)
{
    const std::size_t before = gdi::LiveObjectCount();
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    const LOGFONTA record = Arial(-20);
    const HFONT font = CreateFontIndirectA(&record);
    ASSERT_NE(dc, 0u);
    ASSERT_NE(bitmap, 0u);
    ASSERT_NE(font, 0u);
    // The context, bitmap and font add exactly three; what the context has selected by default
    // adds nothing to the count.
    EXPECT_EQ(gdi::LiveObjectCount(), before + 3);

    // A new context already holds a bitmap and a font, so the first selection of either returns a
    // nonzero handle. Zero is left to mean failure.
    const HGDIOBJ defaultBitmap = SelectObject(dc, bitmap);
    EXPECT_NE(defaultBitmap, 0u);
    EXPECT_NE(SelectObject(dc, font), 0u);
    // The refused delete is not carried out later either: after DeleteDC both objects still count
    // and need a DeleteObject of their own.
    EXPECT_EQ(DeleteObject(bitmap), 0);
    EXPECT_EQ(DeleteObject(font), 0);
    EXPECT_EQ(gdi::LiveObjectCount(), before + 3);

    EXPECT_EQ(DeleteDC(dc), 1);
    EXPECT_EQ(gdi::LiveObjectCount(), before + 2);
    EXPECT_EQ(DeleteObject(font), 1);
    EXPECT_EQ(DeleteObject(bitmap), 1);
    EXPECT_EQ(gdi::LiveObjectCount(), before);
    EXPECT_EQ(DeleteObject(bitmap), 0) << "a deleted handle stays invalid";
}

TEST(GdiObjectsTest, SelectObjectReturnsWhatItDisplaces)
{
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP first = CreateCompatibleBitmap(dc, 1, 1);
    const HBITMAP second = CreateCompatibleBitmap(dc, 1, 1);
    const HGDIOBJ stock = SelectObject(dc, first);
    EXPECT_EQ(SelectObject(dc, second), first);
    EXPECT_EQ(DeleteObject(first), 1) << "a displaced bitmap is free again";
    // Putting the stock bitmap back displaces the second one, which can then be deleted whether or
    // not the context still exists.
    EXPECT_EQ(SelectObject(dc, stock), second);
    EXPECT_EQ(DeleteObject(stock), 0) << "stock objects are never deleted";
    DeleteDC(dc);
    EXPECT_EQ(DeleteObject(second), 1);
}

TEST(GdiObjectsTest, BitmapIsSelectedIntoOneContextAtATime)
{
    const HDC first = CreateCompatibleDC(0);
    const HDC second = CreateCompatibleDC(0);
    const HBITMAP bitmap = CreateCompatibleBitmap(first, 2, 2);
    ASSERT_NE(SelectObject(first, bitmap), 0u);
    // The refusal must leave the bitmap with the first context; ending that context is what makes
    // it available to the second.
    EXPECT_EQ(SelectObject(second, bitmap), 0u);
    DeleteDC(first);
    EXPECT_NE(SelectObject(second, bitmap), 0u);
    DeleteDC(second);
    EXPECT_EQ(DeleteObject(bitmap), 1);
}

TEST(GdiObjectsTest, SurfaceContextTakesFontsButNoBitmapAndOnlyDetachEndsIt)
{
    const std::size_t before = gdi::LiveObjectCount();
    {
        test::AttachedSurface surface(3, 3, 0xff000000);
        ASSERT_NE(surface.dc, 0u);
        const HBITMAP bitmap = CreateCompatibleBitmap(surface.dc, 2, 2);
        EXPECT_EQ(SelectObject(surface.dc, bitmap), 0u);
        // DeleteDC refuses a surface context, so the handle is still valid when the destructor of
        // AttachedSurface detaches it.
        EXPECT_EQ(DeleteDC(surface.dc), 0);
        // Deleting succeeds at once because the refused SelectObject left the bitmap unselected.
        EXPECT_EQ(DeleteObject(bitmap), 1);
    }
    EXPECT_EQ(gdi::LiveObjectCount(), before);

    QImage wrongFormat(2, 2, QImage::Format_ARGB32);
    // The image has 32 bits per pixel as well, but its format is ARGB32 and not the RGB32 that
    // AttachedSurface uses.
    EXPECT_EQ(gdi::AttachSurface(wrongFormat), 0u);
}

TEST(GdiObjectsTest, RefusesBitmapsWithoutPixels)
{
    const HDC dc = CreateCompatibleDC(0);
    // One zero side is enough for a refusal, and a negative side is refused and not taken as its
    // absolute value.
    const std::pair<int, int> sizes[] = {{0, 1}, {1, 0}, {-3, 4}};
    for (const auto& [width, height] : sizes)
        EXPECT_EQ(CreateCompatibleBitmap(dc, width, height), 0u) << width << " x " << height;
    DeleteDC(dc);
}

// Every operation on a handle that is dead, zero or of the wrong kind fails with its
// failure value and leaves everything else alone.
TEST(GdiObjectsTest, OperationsOnInvalidHandlesFailSafely)
{
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    const HDC dead = CreateCompatibleDC(0);
    DeleteDC(dead);
    // Counted after the dead context is gone, so the final comparison sees just what the failing
    // calls do.
    const std::size_t before = gdi::LiveObjectCount();

    BITMAPINFO info{};
    // A valid description of a 2 x 2 bitmap with 32 bits per pixel, matching the 2 * 2 * 4 = 16
    // bytes of the buffer. The DIB calls below can thus fail for their handles alone.
    info.bmiHeader = {40, 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint8_t bits[16] = {};
    const int tabStops[1] = {0};
    // Handles and int results both convert to long long, so one table can hold calls of different
    // types whose failure value is 0.
    const std::pair<std::string, std::function<long long()>> calls[] = {
        {"CreateCompatibleDC", [&] { return CreateCompatibleDC(dead); }},
        {"CreateCompatibleBitmap", [&] { return CreateCompatibleBitmap(dead, 1, 1); }},
        {"SelectObject dead dc", [&] { return SelectObject(dead, bitmap); }},
        {"SelectObject a context", [&] { return SelectObject(dc, dc); }},
        {"SelectObject zero", [&] { return SelectObject(dc, 0); }},
        {"DeleteObject a context", [&] { return DeleteObject(dc); }},
        {"DeleteDC a bitmap", [&] { return DeleteDC(bitmap); }},
        {"DeleteDC dead", [&] { return DeleteDC(dead); }},
        {"CreateFontIndirectA null", [&] { return CreateFontIndirectA(nullptr); }},
        {"GetTabbedTextExtentA", [&] { return GetTabbedTextExtentA(dead, "x", 1, 0, tabStops); }},
        {"TabbedTextOutA", [&] { return TabbedTextOutA(bitmap, 0, 0, "x", 1, 0, tabStops, 0); }},
        {"GetDIBits dead dc", [&] { return GetDIBits(dead, bitmap, 0, 2, bits, &info, DIB_RGB_COLORS); }},
        {"GetDIBits no bitmap", [&] { return GetDIBits(dc, dc, 0, 2, bits, &info, DIB_RGB_COLORS); }},
        {"SetDIBits no bitmap", [&] { return SetDIBits(dc, dead, 0, 2, bits, &info, DIB_RGB_COLORS); }},
        {"BitBlt from dead", [&] { return BitBlt(dc, 0, 0, 1, 1, dead, 0, 0); }},
        {"BitBlt to a bitmap", [&] { return BitBlt(bitmap, 0, 0, 1, 1, dc, 0, 0); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), 0) << name;
    // The colour setters stand outside the table because 0 is black, a valid previous colour; they
    // report failure as CLR_INVALID.
    EXPECT_EQ(SetBkColor(dead, 0x123456), CLR_INVALID);
    EXPECT_EQ(SetTextColor(bitmap, 0x123456), CLR_INVALID);
    EXPECT_EQ(gdi::LiveObjectCount(), before);

    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(GdiObjectsTest, ColourSettersReturnThePreviousColour)
{
    const HDC dc = CreateCompatibleDC(0);
    EXPECT_EQ(SetBkColor(dc, 0x010203), 0xFFFFFFu) << "background starts white";
    // Each call checks the colour set by the one before, so a setter that returned its own
    // argument would fail.
    EXPECT_EQ(SetBkColor(dc, 0), 0x010203u);
    EXPECT_EQ(SetTextColor(dc, 0xFFFFFF), 0u) << "text starts black";
    EXPECT_EQ(SetTextColor(dc, 0x0000FF), 0xFFFFFFu);
    DeleteDC(dc);
}

} // namespace
} // namespace varnel
