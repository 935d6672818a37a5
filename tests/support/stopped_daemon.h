#pragma once

#include "private_session_bus.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace varnel::test {

// Keeps a private bus's daemon stopped from construction until Resume() or the end of the
// scope, and at most for bound: a guard thread lets it go on then. So code that waits for
// the daemon shows as ResumedByGuard() in a check, not as a test that hangs until the
// call timeout.
class StoppedDaemon {
public:
    StoppedDaemon(const PrivateSessionBus& bus, std::chrono::milliseconds bound);
    ~StoppedDaemon();

    StoppedDaemon(const StoppedDaemon&) = delete;
    StoppedDaemon& operator=(const StoppedDaemon&) = delete;

    void Resume();
    // Whether the bound ran out before Resume().
    bool ResumedByGuard();

private:
    const PrivateSessionBus& bus_;
    std::mutex mutex_;
    std::condition_variable resume_;
    bool resumed_ = false;
    bool byGuard_ = false;
    std::thread guard_;
};

} // namespace varnel::test
