#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <thread>

namespace varnel {

// Whether a spare of spareBytes serves a send of wantedBytes: within a factor of two either
// way, so that resizing it frees or allocates fewer pages than it saves.
bool SpareFits(size_t spareBytes, size_t wantedBytes);

// One unsealed memfd whose pages are already allocated, kept ready for the next send: where
// the kernel zeroes or reports each new page, allocating it costs several times more than
// copying into it. A background thread prepares the spare, so the sender only copies. It is
// used once (a sealed memfd cannot be written again), holds at most kMaxBytes, and is
// dropped once nobody has taken it for idleTime.
class SpareMemfd {
public:
    static constexpr size_t kMaxBytes = size_t{1} << 30;

    explicit SpareMemfd(std::chrono::milliseconds idleTime);
    SpareMemfd(const SpareMemfd&) = delete;
    SpareMemfd& operator=(const SpareMemfd&) = delete;
    ~SpareMemfd();

    // The spare resized to exactly size bytes, writable and unsealed, for the caller to own;
    // -1 when none is ready or it does not fit that size.
    int Take(size_t size);
    // Starts preparing a spare of size bytes in the background (nothing above kMaxBytes),
    // replacing the one held.
    void Prepare(size_t size);

private:
    void Work(std::stop_token stop);
    // Closes the held spare outside the lock: freeing its pages takes time too.
    void DropReady(std::unique_lock<std::mutex>& lock);

    const std::chrono::milliseconds idleTime_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    int ready_ = -1;
    size_t readyBytes_ = 0;
    size_t wantedBytes_ = 0;
    std::jthread worker_; // last: it stops and joins before the members it uses go
};

} // namespace varnel
