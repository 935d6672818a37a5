/*
 * Hands out unsealed memfds by exact size and keeps spares of the sizes in use. Take pops a spare
 * or creates a memfd on the spot; Used reports that one of that size was put to use, which lets
 * the next Take raise the number of spares wanted. The worker then allocates spares up to that
 * number and the byte limit, and closes them all after an idle period without a Take. mutex_
 * guards the shared state and is released around the slow system calls.
 */
#include "memfd_pool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace varnel {
namespace {

// A memfd of size bytes that may be sealed; -1 when the system refuses.
int NewMemfd(size_t size)
{
    // Without MFD_ALLOW_SEALING no seal could ever be added. The pages come into being when first
    // touched and read as zeros.
    const int fd = memfd_create("varnel-array", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The same with every page allocated: fallocate costs less than faulting them in one by one.
int AllocatedMemfd(size_t size)
{
    const int fd = NewMemfd(size);
    if (fd >= 0 && fallocate(fd, 0, 0, static_cast<off_t>(size)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

MemfdPool::MemfdPool(std::chrono::milliseconds idleTime, size_t maxBytes, std::chrono::milliseconds settleTime)
    : idleTime_(idleTime)
    , maxBytes_(maxBytes)
    , settleTime_(settleTime)
    , worker_([this](std::stop_token stop) { Work(stop); })
{
}

MemfdPool::~MemfdPool()
{
    worker_.request_stop();
    worker_.join();
    for (auto& [size, kept] : kept_)
        for (const int fd : kept.ready)
            close(fd);
}

int MemfdPool::Take(size_t size)
{
    int fd = -1;
    {
        const std::lock_guard lock(mutex_);
        ++takes_;
        lastUse_ = Clock::now();
        Kept& kept = kept_[size];
        if (!kept.ready.empty()) {
            fd = kept.ready.back();
            kept.ready.pop_back();
            heldBytes_ -= size;
        }
        // A Take raises the target only if Used was called for this size since the previous Take
        // of it, so sizes that are taken but never used get no spares.
        if (std::exchange(kept.lastUsed, false))
            kept.wanted = kPerSize;
    }
    wake_.notify_one();
    return fd >= 0 ? fd : NewMemfd(size);
}

void MemfdPool::Used(size_t size)
{
    const std::lock_guard lock(mutex_);
    kept_[size].lastUsed = true;
    lastUse_ = Clock::now();
}

size_t MemfdPool::HeldBytes() const
{
    const std::lock_guard lock(mutex_);
    return heldBytes_;
}

size_t MemfdPool::WantedBytes() const
{
    const std::lock_guard lock(mutex_);
    size_t bytes = 0;
    for (const auto& [size, kept] : kept_)
        bytes += kept.wanted * size;
    return bytes;
}

// The subtraction cannot wrap: only the worker adds to heldBytes_, and only after this check.
bool MemfdPool::WantsMore(size_t size, const Kept& kept) const
{
    return kept.ready.size() < kept.wanted && size <= maxBytes_ - heldBytes_;
}

// The first spare of a size is prepared at once, further ones only when Settled() holds. Smaller
// sizes come first, in map order; 0 means nothing to do.
size_t MemfdPool::NextToPrepare() const
{
    const bool settled = Settled();
    for (const auto& [size, kept] : kept_)
        if (WantsMore(size, kept) && (kept.ready.empty() || settled))
            return size;
    return 0;
}

bool MemfdPool::WantsOnceSettled() const
{
    for (const auto& [size, kept] : kept_)
        if (WantsMore(size, kept) && !kept.ready.empty())
            return true;
    return false;
}

// Must be called with the lock held and returns with it held. The map is swapped out so that the
// descriptors are closed unlocked, and the wanted counts go with it: a size has to prove itself
// again.
void MemfdPool::DropAll(std::unique_lock<std::mutex>& lock)
{
    std::map<size_t, Kept> dropped;
    dropped.swap(kept_);
    heldBytes_ = 0;
    lock.unlock();
    for (auto& [size, kept] : dropped)
        for (const int fd : kept.ready)
            close(fd);
    lock.lock();
}

void MemfdPool::Work(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (const size_t size = NextToPrepare()) {
            lock.unlock();
            const int fd = AllocatedMemfd(size);
            // Takes made meanwhile can only have lowered heldBytes_, so the limit checked before
            // unlocking still holds.
            lock.lock();
            Kept& kept = kept_[size];
            if (fd < 0) {
                kept.wanted = kept.ready.size(); // the system refuses: ask again on the next use
                continue;
            }
            kept.ready.push_back(fd);
            heldBytes_ += size;
            continue;
        }
        // Any Take ends the wait, even one that leaves nothing to prepare, so the idle period
        // starts over with each.
        const uint64_t seen = takes_;
        const auto woken = [&] { return takes_ != seen || NextToPrepare() != 0; };
        if (WantsOnceSettled())
            wake_.wait_until(lock, stop, lastUse_ + settleTime_, woken);
        else if (kept_.empty())
            wake_.wait(lock, stop, woken);
        else if (!wake_.wait_for(lock, stop, idleTime_, woken))
            DropAll(lock);
    }
}

MemfdPool& Pool()
{
    static MemfdPool* const pool =
        new MemfdPool(std::chrono::seconds(5), size_t{512} << 20, std::chrono::milliseconds(20));
    return *pool;
}

} // namespace varnel
