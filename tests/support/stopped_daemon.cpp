/*
 * Resume() and the guard thread compete for resumed_ under one mutex, so whichever comes first
 * lets the daemon go on and the other does nothing.
 */
#include "stopped_daemon.h"

namespace varnel::test {

StoppedDaemon::StoppedDaemon(const PrivateSessionBus& bus, std::chrono::milliseconds bound) : bus_(bus)
{
    bus_.Pause();
    guard_ = std::thread([this, bound] {
        std::unique_lock lock(mutex_);
        if (resume_.wait_for(lock, bound, [this] { return resumed_; }))
            return;
        byGuard_ = true;
        resumed_ = true;
        bus_.Resume();
    });
}

StoppedDaemon::~StoppedDaemon()
{
    // Wakes a guard that is still waiting, so the join does not last until the bound.
    Resume();
    guard_.join();
}

void StoppedDaemon::Resume()
{
    std::lock_guard lock(mutex_);
    if (resumed_)
        return;
    resumed_ = true;
    bus_.Resume();
    resume_.notify_all();
}

bool StoppedDaemon::ResumedByGuard()
{
    std::lock_guard lock(mutex_);
    return byGuard_;
}

} // namespace varnel::test
