/*
 * Moves munmap work from the calling thread to a worker through a queue guarded by a mutex. Unmap
 * either queues a block or, when the queue is full, unmaps it itself.
 */
#include "background_unmap.h"

#include <sys/mman.h>

namespace varnel::remoting {
namespace {

// How many bytes were unmapped.
size_t UnmapAll(const std::vector<std::pair<void*, size_t>>& blocks)
{
    size_t bytes = 0;
    for (const auto& [data, size] : blocks) {
        munmap(data, size);
        bytes += size;
    }
    return bytes;
}

} // namespace

BackgroundUnmap::BackgroundUnmap()
    : worker_([this](std::stop_token stop) { Work(stop); })
{
}

BackgroundUnmap::~BackgroundUnmap()
{
    worker_.request_stop();
    worker_.join();
    UnmapAll(pending_);
}

void BackgroundUnmap::Unmap(void* data, size_t size)
{
    {
        const std::lock_guard lock(mutex_);
        // Written as a subtraction so that it cannot wrap: pendingBytes_ never exceeds the limit.
        // With 200 MiB waiting, 56 MiB are left, so a 100 MiB block is unmapped by the caller.
        if (size <= kMaxPendingBytes - pendingBytes_) {
            pending_.emplace_back(data, size);
            pendingBytes_ += size;
            // Null now means that the queue has the block; the test after the lock relies on it.
            data = nullptr;
        }
    }
    if (data)
        munmap(data, size);
    else
        wake_.notify_one();
}

void BackgroundUnmap::Work(std::stop_token stop)
{
    std::vector<std::pair<void*, size_t>> taken;
    std::unique_lock lock(mutex_);
    // After a stop request the wait still returns true while blocks are pending, so the loop
    // empties the queue before it ends.
    while (wake_.wait(lock, stop, [this] { return !pending_.empty(); })) {
        taken.swap(pending_);
        lock.unlock();
        const size_t bytes = UnmapAll(taken);
        taken.clear();
        lock.lock();
        // Counted down only once unmapped, so that the bound holds for what is still mapped.
        pendingBytes_ -= bytes;
    }
}

} // namespace varnel::remoting
