/*
 * Keeps one preallocated memfd between seals, so that a sender copies into pages that already
 * exist. Prepare only records a size and wakes the worker; Work then replaces the held descriptor,
 * and Take moves it out to the caller if its size is close enough. The descriptor and both sizes
 * are shared under mutex_, while the slow system calls run outside it.
 */
#include "spare_memfd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace varnel {
namespace {

// A memfd of size bytes with every page allocated (fallocate is cheaper than faulting them
// in one by one); -1 when the system refuses.
int AllocatedMemfd(size_t size)
{
    const int fd = memfd_create("varnel-array", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 || fallocate(fd, 0, 0, static_cast<off_t>(size)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool SpareFits(size_t spareBytes, size_t wantedBytes)
{
    // Halving instead of doubling cannot overflow. For 100 wanted bytes, spares of 50 to 201 fit,
    // since 201 / 2 rounds down to 100.
    return spareBytes / 2 <= wantedBytes && wantedBytes / 2 <= spareBytes;
}

SpareMemfd::SpareMemfd(std::chrono::milliseconds idleTime)
    : idleTime_(idleTime)
    , worker_([this](std::stop_token stop) { Work(stop); })
{
}

SpareMemfd::~SpareMemfd()
{
    worker_.request_stop();
    worker_.join();
    if (ready_ >= 0)
        close(ready_);
}

int SpareMemfd::Take(size_t size)
{
    int fd = -1;
    {
        const std::lock_guard lock(mutex_);
        if (ready_ < 0 || !SpareFits(readyBytes_, size))
            return -1;
        fd = std::exchange(ready_, -1);
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SpareMemfd::Prepare(size_t size)
{
    if (size == 0 || size > kMaxBytes)
        return;
    {
        const std::lock_guard lock(mutex_);
        wantedBytes_ = size;
    }
    wake_.notify_one();
}

void SpareMemfd::DropReady(std::unique_lock<std::mutex>& lock)
{
    const int fd = std::exchange(ready_, -1);
    lock.unlock();
    if (fd >= 0)
        close(fd);
    lock.lock();
}

void SpareMemfd::Work(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        const auto wanted = [this] { return wantedBytes_ != 0; };
        // With nothing held there is nothing to expire, so this wait has no timeout.
        if (ready_ < 0) {
            if (!wake_.wait(lock, stop, wanted))
                continue;
        } else if (!wake_.wait_for(lock, stop, idleTime_, wanted)) {
            DropReady(lock);
            continue;
        }
        // Clearing the request before unlocking lets a Prepare made during the allocation stay
        // recorded for the next round; of several, the last size wins.
        const size_t size = std::exchange(wantedBytes_, 0);
        DropReady(lock);
        lock.unlock();
        const int fd = AllocatedMemfd(size);
        lock.lock();
        ready_ = fd;
        readyBytes_ = size;
    }
}

} // namespace varnel
