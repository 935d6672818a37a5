/*
 * Reduces a colour property to a plain colour value: the high bit sends it through the palette,
 * otherwise it is masked.
 */
#include "ui/system_colours.h"

#include "runtime/runtime_error.h"
#include "ui/colour_value.h"

#include <QApplication>
#include <QPalette>

#include <optional>

namespace varnel::ui {
namespace {

// The palette's roles for the system colours the programs use.
std::optional<QPalette::ColorRole> PaletteRole(uint32_t index)
{
    switch (index) {
    case 0x05: return QPalette::Base; // window background
    case 0x08: return QPalette::Text; // window text
    default: return std::nullopt;
    }
}

} // namespace

int32_t ResolveColour(int32_t colour)
{
    const auto value = static_cast<uint32_t>(colour);
    // The third byte up is the last one kept: 0x12FF8040 gives 0xFF8040.
    if ((value & 0x80000000u) == 0)
        return static_cast<int32_t>(value & 0xFFFFFFu);
    // All 31 lower bits must match an index, so 0x80000105 is refused and not read as 0x05.
    const auto role = PaletteRole(value & 0x7FFFFFFFu);
    if (!role)
        throw RuntimeError(errors::InvalidPropertyValue,
                           "Invalid property value: 0x" + QString::number(value, 16).toUpper().toStdString() +
                               " is no system colour");
    // The palette is read on each call, so a later palette change shows in the next result.
    return ToColourValue(QApplication::palette().color(QPalette::Active, *role).rgb());
}

} // namespace varnel::ui
