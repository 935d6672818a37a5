#pragma once

#include "gdi/handles.h"
#include "gdi/records.h"

#include <cstddef>

// The graphics operations the programs call, with the platform's signatures and failure
// values: a call on a handle that is not alive, or of the wrong kind, does nothing and
// returns 0 (CLR_INVALID for the colour setters). Every bitmap holds 32-bit pixels.
// Like the platform's, these objects belong to the user-interface thread.
namespace varnel {

// A memory context with the stock 1 x 1 bitmap and the default font selected, a white
// background and black text. dc 0 stands for the screen.
HDC CreateCompatibleDC(HDC dc);
// A black bitmap of width x height pixels; both must be positive.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Selects a bitmap (memory contexts only; one context at a time) or a font; returns the
// object it displaces.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Refuses stock objects and objects still selected into a context.
BOOL DeleteObject(HGDIOBJ object);
// Ends a memory context; what it held stays alive and becomes deletable.
BOOL DeleteDC(HDC dc);

// Height < 0: character (em) height in pixels; > 0: cell height (ascent + descent); 0: a
// default size. Weight 0 is normal. The face name is resolved by the system's font matching.
HFONT CreateFontIndirectA(const LOGFONTA* font);

COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF SetTextColor(HDC dc, COLORREF colour);
// Width (low 16 bits) and height (high 16 bits) of the text's cell in the selected font.
// tabCount 0 puts tab stops every 8 average character widths, tabCount 1 every tabStops[0]
// pixels; more tab stops are not supported (the call fails).
DWORD GetTabbedTextExtentA(HDC dc, const char* text, int count, int tabCount, const int* tabStops);
// Fills the text's cell at (x, y) with the background colour and draws the glyphs in the
// text colour, grayscale anti-aliased, baseline at y + ascent; tab stops count from
// tabOrigin. Returns the cell's extent as GetTabbedTextExtentA does.
LONG TabbedTextOutA(HDC dc, int x, int y, const char* text, int count, int tabCount, const int* tabStops,
                    int tabOrigin);

// Rows of 32-bit BI_RGB pixels, bottom-up (positive biHeight, the bitmap's own width and
// height), each pixel blue, green, red and an unused byte; the buffer starts with row
// start and holds lines rows. Returns the number of rows copied; other formats fail.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);

// Copies the rectangle at (sourceX, sourceY) of source to (x, y) of dest; only the part
// inside both contexts is copied. Only SRCCOPY is supported.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop = SRCCOPY);

void RtlMoveMemory(void* destination, const void* source, std::size_t length);

namespace gdi {
// Objects created and not yet deleted: contexts, bitmaps and fonts, stock objects excepted.
std::size_t LiveObjectCount();
} // namespace gdi

} // namespace varnel
