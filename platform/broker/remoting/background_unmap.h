#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace varnel::remoting {

// Unmaps blocks on a thread of its own. When a mapping holds the last reference to a memfd,
// unmapping it frees the memfd's pages, which costs about as much as allocating them did;
// the caller that lets go of a received array need not wait for that. At most
// kMaxPendingBytes wait at a time: past that the caller unmaps at once.
class BackgroundUnmap {
public:
    static constexpr size_t kMaxPendingBytes = size_t{256} << 20;

    BackgroundUnmap();
    BackgroundUnmap(const BackgroundUnmap&) = delete;
    BackgroundUnmap& operator=(const BackgroundUnmap&) = delete;
    // Unmaps whatever is still waiting.
    ~BackgroundUnmap();

    void Unmap(void* data, size_t size);

private:
    void Work(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::vector<std::pair<void*, size_t>> pending_;
    size_t pendingBytes_ = 0;
    std::jthread worker_; // last: it stops and joins before the members it uses go
};

} // namespace varnel::remoting
