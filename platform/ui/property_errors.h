#pragma once

#include <cstdint>

namespace varnel::ui {

// The classic run-time error for a control property set to a value it cannot take.
inline constexpr int32_t kInvalidPropertyValue = 380;

} // namespace varnel::ui
