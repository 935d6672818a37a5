/*
 * Holds two process-wide hooks, one that runs waiting events and one that reports a failed event
 * handler. Each is a function-local static reached by reference, so callers and setters share one
 * stored function and the default is in place from first use.
 */
#include "event_loop_hooks.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <utility>

namespace varnel {
namespace {

std::function<void()>& PendingEventsProcessor()
{
    static std::function<void()> processor = [] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    };
    return processor;
}

std::function<void(const std::exception&)>& EventHandlerErrorReporter()
{
    static std::function<void(const std::exception&)> reporter = [](const std::exception& error) {
        qWarning("An event handler failed: %s", error.what());
    };
    return reporter;
}

} // namespace

void ProcessPendingEvents()
{
    // An empty function set as the hook turns this into a no-op.
    if (const auto& processor = PendingEventsProcessor())
        processor();
}

std::function<void()> SetPendingEventsProcessor(std::function<void()> processor)
{
    return std::exchange(PendingEventsProcessor(), std::move(processor));
}

void ReportEventHandlerError(const std::exception& error)
{
    if (const auto& reporter = EventHandlerErrorReporter())
        reporter(error);
}

std::function<void(const std::exception&)> SetEventHandlerErrorReporter(
    std::function<void(const std::exception&)> reporter)
{
    return std::exchange(EventHandlerErrorReporter(), std::move(reporter));
}

} // namespace varnel
