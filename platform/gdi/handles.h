#pragma once

#include <cstdint>

namespace varnel {

// GDI handles are 32-bit values into the handle table; 0 is no object.
using HGDIOBJ = uint32_t;
using HDC = uint32_t;
using HBITMAP = uint32_t;
using HFONT = uint32_t;
using COLORREF = uint32_t;

} // namespace varnel
