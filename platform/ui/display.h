#pragma once

namespace varnel::ui {

// Whether the toolkit, started with these arguments (the program's name first), is told
// where to show windows: a platform named (QT_QPA_PLATFORM, -platform) or a display
// (DISPLAY, WAYLAND_DISPLAY, -display). Told neither, it ends the program as it starts, so
// ask before making the Application.
bool DisplayGiven(int argc, const char* const* argv);

// Makes the Application start on no display at all: it shows nothing, but takes its own
// options from the command line as ever, so that what is left can still be answered.
void StartWithoutDisplay();

} // namespace varnel::ui
