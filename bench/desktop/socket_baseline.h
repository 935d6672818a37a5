#pragma once

#include <sys/types.h>

#include <cstddef>

namespace varnel::bench {

// A raw unix socketpair to a forked peer that moves bytes as fast as the kernel can: the
// floor of any transfer between two processes.
class SocketBaseline {
public:
    SocketBaseline();
    ~SocketBaseline();
    SocketBaseline(const SocketBaseline&) = delete;
    SocketBaseline& operator=(const SocketBaseline&) = delete;

    bool ready() const { return fd_ >= 0; }
    // The peer takes bytes and answers with one.
    bool Write(size_t bytes);

private:
    int fd_ = -1;
    pid_t peer_ = -1;
};

} // namespace varnel::bench
