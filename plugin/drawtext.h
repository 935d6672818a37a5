#pragma once

#include "plugin/stamp.h"

#include "gdi/handles.h"

#include <cstdint>
#include <string>

namespace varnel {

// Stamps text onto hdc, translucent and anti-aliased, at half of fontsize: rendered white
// on black at full size, reduced by 2 x 2 blocks and blended in color (red in the low byte,
// the high byte ignored) with the blocks' coverage times opacity. ypos comes back as the
// top of the text box, ypos - h / 2 rounded halves to even; the half-size text fills the
// box's left half and bottom half. A text that measures nothing leaves hdc and ypos as they
// were. Every object it creates is deleted before it returns, also when it fails.
void drawtext(HDC& hdc, std::string& text, int32_t& xpos, int32_t& ypos, COLORREF& color, double& opacity,
              std::string& fontname, int32_t& fontsize);

// drawtext with the arguments of one line of the stamp, which stays as it is.
void drawtext(HDC hdc, const StampLine& line);

} // namespace varnel
