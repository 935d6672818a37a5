#pragma once

#include <cstdint>

namespace varnel::ui {

// Colour properties take either a colour value (0x00BBGGRR) or a system colour: the high
// bit set and the colour's index in the low byte.
inline constexpr int32_t kWindowBackground = static_cast<int32_t>(0x80000005u);
inline constexpr int32_t kWindowText = static_cast<int32_t>(0x80000008u);

// The colour value a colour property stands for: a system colour resolved through the
// application's palette, any other value's low three bytes. A system colour other than
// these two is refused with a RuntimeError (invalid property value).
int32_t ResolveColour(int32_t colour);

} // namespace varnel::ui
