#pragma once

#include <cstdint>

namespace varnel::ui {

// A colour value keeps red in the low byte (0x00BBGGRR); a QImage::Format_RGB32 pixel keeps
// blue there (0xFFRRGGBB). The fourth byte of a colour value is ignored.
inline uint32_t ToRgb32(int32_t colour)
{
    const auto c = static_cast<uint32_t>(colour);
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

inline int32_t ToColourValue(uint32_t rgb32)
{
    return static_cast<int32_t>(((rgb32 & 0xFFu) << 16) | (rgb32 & 0xFF00u) | ((rgb32 >> 16) & 0xFFu));
}

} // namespace varnel::ui
