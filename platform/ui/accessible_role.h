#pragma once

#include <QAccessible>

class QWidget;

namespace varnel::ui {

// Exposes widget to assistive technology (AT-SPI on Linux) in role instead of the one
// Qt derives from its class: Qt knows only its own classes, and shows every plain QWidget,
// a top-level window among them, as a role-less filler. Set before the widget is shown,
// as Qt keeps the interface it made first. Not for buttons, whose Qt interface also
// carries their press action.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

} // namespace varnel::ui
