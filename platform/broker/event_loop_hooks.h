#pragma once

#include <exception>
#include <functional>

namespace varnel {

// The two things the broker needs of the program's event loop, which belongs to the
// window toolkit the broker does not know. The program sets them at start-up; the
// defaults serve programs without windows (servers in tests).

// Lets every event that is waiting in the queue run once, then returns. Default: Qt's
// processEvents() when there is an application, else nothing.
void ProcessPendingEvents();
// Each setter returns the hook it replaces, so a caller can put it back.
std::function<void()> SetPendingEventsProcessor(std::function<void()> processor);

// An exception that escaped an event handler of an EventReference. No exception leaves
// an object's Invoke, so the raise goes on to the other receivers and the caller of the
// raising write never sees it. Default: a warning on standard error.
void ReportEventHandlerError(const std::exception& error);
std::function<void(const std::exception&)> SetEventHandlerErrorReporter(
    std::function<void(const std::exception&)> reporter);

} // namespace varnel
