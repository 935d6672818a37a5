#pragma once

#include <Qt>

#include <optional>

namespace varnel::ui {

// The cursor for a mouse-pointer code of the platform (0 default, 1 arrow, ... 11 hourglass,
// 13 arrow and hourglass, 15 size all); nullopt for 0, which leaves the cursor to the
// window system. A code without a cursor is refused with a RuntimeError (invalid property
// value).
std::optional<Qt::CursorShape> CursorForPointer(int code);

// Has the window system load the hourglass's images now. It loads a pointer the first time
// a window shows it, which for the animated hourglass takes milliseconds that would
// otherwise fall between a click and the work the hourglass announces.
void PrepareHourglass();

} // namespace varnel::ui
