/*
 * Turns exceptions that escape event handlers into message boxes, so that none travels on into the
 * event loop. Guarded catches at the handler, RunTimeErrorText words the error and Report shows
 * it, with standard error as the fallback. The deferred variant words the error at once but shows
 * it from a later turn of the event loop.
 */
#include "ui/event_guard.h"

#include "runtime/runtime_error.h"
#include "ui/message_box.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace varnel::ui {
namespace {

std::string ErrorNumberText(int32_t number)
{
    if (number >= 0)
        return std::to_string(number);
    // Room for eight digits and the terminator. The cast keeps the bits of a negative number, so
    // -1 gives "-1 (FFFFFFFF)".
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(number));
    return std::to_string(number) + " (" + hex + ")";
}

void Report(const std::string& text) noexcept
{
    try {
        MsgBox(text);
    } catch (...) {
        // The report itself failed; standard error is the last place left to say it.
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

} // namespace

std::string RunTimeErrorText(const std::exception& error)
{
    if (const auto* runtimeError = dynamic_cast<const RuntimeError*>(&error))
        return "Run-time error '" + ErrorNumberText(runtimeError->number()) + "':\n\n" + error.what();
    return std::string("Run-time error:\n\n") + error.what();
}

void ReportRunTimeError(const std::exception& error) noexcept
{
    try {
        Report(RunTimeErrorText(error));
    } catch (...) {
        Report("Run-time error:\n\nThe error could not be described.");
    }
}

void ReportRunTimeErrorLater(const std::exception& error) noexcept
{
    try {
        // The text is built now and captured by value, because error may no longer exist when the
        // timer fires.
        QTimer::singleShot(0, QCoreApplication::instance(), [text = RunTimeErrorText(error)] { Report(text); });
    } catch (...) {
        ReportRunTimeError(error);
    }
}

void Guarded(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& error) {
        ReportRunTimeError(error);
    } catch (...) {
        Report("Run-time error:\n\nAn unknown exception ended the event handler.");
    }
}

} // namespace varnel::ui
