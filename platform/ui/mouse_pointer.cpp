#include "ui/mouse_pointer.h"

#include "runtime/runtime_error.h"

#include <QWindow>

#include <array>
#include <string>

namespace varnel::ui {

std::optional<Qt::CursorShape> CursorForPointer(int code)
{
    // Indexed by code; code 4 (icon) has no counterpart and shows the arrow.
    static constexpr std::array<Qt::CursorShape, 16> kCursors{
        Qt::ArrowCursor,     Qt::ArrowCursor,   Qt::CrossCursor,     Qt::IBeamCursor,
        Qt::ArrowCursor,     Qt::SizeAllCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor,
        Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::UpArrowCursor,   Qt::WaitCursor,
        Qt::ForbiddenCursor, Qt::BusyCursor,    Qt::WhatsThisCursor, Qt::SizeAllCursor,
    };
    if (code == 0)
        return std::nullopt;
    if (code < 0 || code >= static_cast<int>(kCursors.size()))
        throw RuntimeError(errors::InvalidPropertyValue,
                           "Invalid property value: " + std::to_string(code) + " is no mouse pointer");
    return kCursors[static_cast<size_t>(code)];
}

void PrepareHourglass()
{
    // A window that is never shown: the loaded pointer stays cached by the window system's
    // integration after the window is gone.
    QWindow window;
    window.create();
    window.setCursor(Qt::WaitCursor);
}

} // namespace varnel::ui
