#pragma once

#include <cstdint>
#include <string_view>

namespace varnel {

// One line that Modify Image stamps: drawtext's arguments. Plain data, so that a plain-Qt
// program can stamp the same lines.
struct StampLine {
    std::string_view text;
    int32_t xpos;
    int32_t ypos;
    uint32_t color; // a COLORREF: red in the low byte
    double opacity;
    std::string_view fontname;
    int32_t fontsize;
};

// What Modify Image stamps, in this order: translucent white Arial, the second line larger
// and fainter, below the first.
inline constexpr StampLine kStampLines[] = {
    {"Take a Look at the 'modify' routine by Marlek.", 0, 170, 0xFFFFFF, 0.6, "Arial", 36},
    {"It's very cool.", 0, 210, 0xFFFFFF, 0.2, "Arial", 82},
};

} // namespace varnel
