#pragma once

class QAbstractButton;

namespace varnel::ui {

// Lets Enter and Return press button while it has the focus, as Space already does. Qt
// gives them to a push button only when it is a dialog's default, and the platform's
// buttons are never that.
void PressOnEnter(QAbstractButton& button);

} // namespace varnel::ui
