#pragma once

namespace varnel {

// Call first in main, before the toolkit starts. Asks the session bus whether it answers,
// waiting at most the broker's bound for that (2 s). When it does not, Qt's own users of the
// session bus are kept off it for this run, since each would wait for it without end on the
// UI thread: the accessibility bridge, when the first window is made (no screen-reader
// support then), and the desktop themes' listeners for setting changes, as the toolkit
// starts (Qt's plain theme then). The broker meanwhile tries the bus in the background, as
// after losing it, and publishes the program's objects once it answers. When the bus answers,
// the broker keeps the answer and connects to it at once, off the UI thread, so that the
// program's first call finds its connection made. What a program that
// started this one kept off for itself is given back first, so each run decides for itself.
void KeepToolkitOffSilentSessionBus();

} // namespace varnel
