/*
 * Moves the cost of releasing large blocks to a worker thread. Unmap, Close and Free wrap their
 * argument in a Block for Queue, which adds it to pending_ or, when the limit would be passed,
 * releases it on the calling thread. Work takes the whole list at once and releases it without
 * holding the lock. mutex_ guards pending_ and pendingBytes_, which also counts the batch being
 * released.
 */
#include "background_release.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace varnel {
namespace {

using Block = BackgroundRelease::Block;

void ReleaseNow(const Block& block)
{
    switch (block.kind) {
    case Block::Kind::Mapping: munmap(block.data, block.size); break;
    case Block::Kind::Descriptor: close(block.fd); break;
    case Block::Kind::Allocation: std::free(block.data); break;
    }
}

// How many bytes were released.
size_t ReleaseAll(const std::vector<Block>& blocks)
{
    size_t bytes = 0;
    for (const Block& block : blocks) {
        ReleaseNow(block);
        bytes += block.size;
    }
    return bytes;
}

} // namespace

BackgroundRelease::BackgroundRelease()
    : worker_([this](std::stop_token stop) { Work(stop); })
{
}

// The worker is joined first, so that pending_ can be read without the lock.
BackgroundRelease::~BackgroundRelease()
{
    worker_.request_stop();
    worker_.join();
    ReleaseAll(pending_);
}

void BackgroundRelease::Unmap(void* data, size_t size)
{
    if (data)
        Queue({Block::Kind::Mapping, data, -1, size});
}

void BackgroundRelease::Close(int fd, size_t size)
{
    if (fd >= 0)
        Queue({Block::Kind::Descriptor, nullptr, fd, size});
}

void BackgroundRelease::Free(void* data, size_t size)
{
    if (data)
        Queue({Block::Kind::Allocation, data, -1, size});
}

void BackgroundRelease::Queue(const Block& block)
{
    bool queued = false;
    {
        const std::lock_guard lock(mutex_);
        // Subtracting cannot wrap, since pendingBytes_ stays within the limit. With 1.5 GiB
        // pending, a 600 MiB block no longer fits and is released by the caller.
        if (block.size <= kMaxPendingBytes - pendingBytes_) {
            pending_.push_back(block);
            pendingBytes_ += block.size;
            queued = true;
        }
    }
    if (queued)
        wake_.notify_one();
    else
        ReleaseNow(block);
}

void BackgroundRelease::Work(std::stop_token stop)
{
    std::vector<Block> taken;
    std::unique_lock lock(mutex_);
    // A stop request ends the wait, but the result is still true while blocks are pending, so the
    // list is emptied before the loop ends.
    while (wake_.wait(lock, stop, [this] { return !pending_.empty(); })) {
        taken.swap(pending_);
        lock.unlock();
        const size_t bytes = ReleaseAll(taken);
        taken.clear();
        lock.lock();
        // Counted down only once let go of, so that the bound holds for what is still held.
        pendingBytes_ -= bytes;
    }
}

BackgroundRelease& Releaser()
{
    static BackgroundRelease* const releaser = new BackgroundRelease;
    return *releaser;
}

} // namespace varnel
