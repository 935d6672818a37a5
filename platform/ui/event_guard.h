#pragma once

#include <exception>
#include <functional>
#include <string>

namespace varnel::ui {

// Runs an event handler of a program. Whatever it throws (a RuntimeError or any other
// exception) is reported in a message box and goes no further: no exception crosses the
// event loop, and the program keeps running. Every control runs its events through this.
void Guarded(const std::function<void()>& handler) noexcept;

// Reports an exception that escaped a handler, in the platform's words. Programs give it to
// other sources of events (the broker's event receivers) so that all read the same.
void ReportRunTimeError(const std::exception& error) noexcept;

// Reports it once the program is back in its event loop: for errors raised while another
// program waits for this one's answer (an event the broker delivered), so that no message
// box holds that program's call open.
void ReportRunTimeErrorLater(const std::exception& error) noexcept;

// "Run-time error 'N':\n\ndescription"; an HRESULT shows as "-2147352571 (80020005)".
std::string RunTimeErrorText(const std::exception& error);

} // namespace varnel::ui
