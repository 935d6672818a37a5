#pragma once

#include <Qt>

#include <optional>

namespace varnel::ui {

// The cursor for a mouse-pointer code of the platform (0 default, 1 arrow, ... 11 hourglass,
// 13 arrow and hourglass, 15 size all); nullopt for 0, which leaves the cursor to the
// window system. A code without a cursor is refused with a RuntimeError (invalid property
// value).
std::optional<Qt::CursorShape> CursorForPointer(int code);

} // namespace varnel::ui
