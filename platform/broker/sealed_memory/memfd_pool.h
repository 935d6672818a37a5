#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace varnel {

// Unsealed memfds whose pages are already allocated, for arrays to be written in and then
// sealed where they lie: allocating a new shmem page costs about twice what writing into one
// does. A background thread keeps up to kPerSize of each size in use ready, at most maxBytes
// in all, and closes them all once nobody has taken one for idleTime. A size is in use once
// a memfd taken for it was sealed (Used) and another is taken: a process that writes one
// grid and ends, as the plug-in does, never has one prepared for it.
// Allocating pages while a writer writes and sends slows it (measured: a put of a grid just
// written at 619 x 450 by up to a quarter, at 2048 x 2048 by up to half), so while a size
// still has one ready, more are prepared only once nobody has taken or sealed a memfd for
// settleTime; a size with none ready has one prepared at once.
class MemfdPool {
public:
    static constexpr size_t kPerSize = 2;

    MemfdPool(std::chrono::milliseconds idleTime, size_t maxBytes, std::chrono::milliseconds settleTime);
    MemfdPool(const MemfdPool&) = delete;
    MemfdPool& operator=(const MemfdPool&) = delete;
    ~MemfdPool();

    // A writable memfd of exactly size bytes (size > 0) that may be sealed, for the caller to
    // own: a prepared one when one is ready, else a new one whose pages the writes allocate.
    // -1 when the system refuses.
    int Take(size_t size);
    // Says that a memfd of size bytes taken from the pool was sealed: the next Take of that
    // size has the pool prepare more.
    void Used(size_t size);

    // What the pool holds ready, and what it means to hold once prepared.
    size_t HeldBytes() const;
    size_t WantedBytes() const;

private:
    struct Kept {
        std::vector<int> ready;
        size_t wanted = 0; // how many to keep ready
        bool lastUsed = false;
    };

    using Clock = std::chrono::steady_clock;

    void Work(std::stop_token stop);
    // Whether the size wants another memfd prepared, within the bound.
    bool WantsMore(size_t size, const Kept& kept) const;
    // The size that still wants a memfd within the bound and may have one prepared now:
    // none is ready, or the process has settled. 0 when none does.
    size_t NextToPrepare() const;
    // Whether a size that has one ready wants more, once the process settles.
    bool WantsOnceSettled() const;
    bool Settled() const { return Clock::now() >= lastUse_ + settleTime_; }
    // Closes every memfd held, outside the lock: freeing their pages takes time too.
    void DropAll(std::unique_lock<std::mutex>& lock);

    const std::chrono::milliseconds idleTime_;
    const size_t maxBytes_;
    const std::chrono::milliseconds settleTime_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::map<size_t, Kept> kept_;
    size_t heldBytes_ = 0;
    uint64_t takes_ = 0;
    Clock::time_point lastUse_; // of the last Take or Used
    std::jthread worker_; // last: it stops and joins before the members it uses go
};

// The process's own: held memfds go after 5 s idle, at most 512 MiB at a time, and more are
// prepared 20 ms after the last take or seal (a put takes about 1 ms at any size). Never
// destroyed, like the releaser: an array may still be written while static objects are
// destroyed at exit, and the system closes the memfds and ends its thread then.
MemfdPool& Pool();

} // namespace varnel
