/*
 * Polls a condition against a steady-clock deadline, handling Qt events between polls.
 */
#include "wait_until.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace varnel::test {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    constexpr int kStepMs = 5;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        // The deadline is checked after the condition, so even a bound of zero tests it once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, kStepMs);
        QThread::msleep(1);
    }
    return true;
}

} // namespace varnel::test
