#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace varnel {

// Lets go of large blocks on a thread of its own. Unmapping the last mapping of a memfd, or
// closing its last descriptor, frees its pages, which costs about as much as allocating them
// did; so does freeing a large allocation. Whoever lets go of an array need not wait for
// that. At most kMaxPendingBytes wait at a time: past that the caller lets go at once.
class BackgroundRelease {
public:
    static constexpr size_t kMaxPendingBytes = size_t{2} << 30;

    BackgroundRelease();
    BackgroundRelease(const BackgroundRelease&) = delete;
    BackgroundRelease& operator=(const BackgroundRelease&) = delete;
    // Lets go of whatever is still waiting.
    ~BackgroundRelease();

    void Unmap(void* data, size_t size);
    // size is what closing the descriptor may free.
    void Close(int fd, size_t size);
    // A block of std::malloc's.
    void Free(void* data, size_t size);

    struct Block {
        enum class Kind { Mapping, Descriptor, Allocation } kind;
        void* data = nullptr;
        int fd = -1;
        size_t size = 0;
    };

private:
    void Queue(const Block& block);
    void Work(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::vector<Block> pending_;
    size_t pendingBytes_ = 0;
    std::jthread worker_; // last: it stops and joins before the members it uses go
};

// The process's own. It is never destroyed: arrays may still be let go of while static
// objects are destroyed at exit, and the system reclaims whatever is pending then.
BackgroundRelease& Releaser();

} // namespace varnel
