/*
 * Times nothing itself, but gives a caller a bare transfer to another process: the constructor
 * forks a peer on a socket pair, and each Write sends a Command, then the bytes, and waits for a
 * one-byte answer. Write therefore returns true only after the peer has read everything.
 */
#include "socket_baseline.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace varnel::bench {
namespace {

bool SendAll(int fd, const char* data, size_t size)
{
    // A stream may take fewer bytes than asked, so the loop carries on from where the last write
    // stopped.
    while (size > 0) {
        const ssize_t sent = write(fd, data, size);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = read(fd, data, size);
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

struct Command {
    char what = 0;
    size_t bytes = 0;
};

// Answers 'w' + the bytes with one byte back.
[[noreturn]] void Peer(int fd)
{
    std::vector<char> buffer;
    Command command;
    while (ReceiveAll(fd, reinterpret_cast<char*>(&command), sizeof command)) {
        // Shrinking keeps the capacity, so repeated transfers of one size allocate only the first
        // time.
        buffer.resize(command.bytes, 7);
        if (command.what == 'w' && (!ReceiveAll(fd, buffer.data(), command.bytes) || !SendAll(fd, "k", 1)))
            break;
    }
    // Leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent.
    _exit(0);
}

// The caller's side keeps one buffer, as a program keeps its grid.
std::vector<char>& Buffer(size_t bytes)
{
    static std::vector<char> buffer;
    buffer.resize(bytes, 3);
    return buffer;
}

} // namespace

SocketBaseline::SocketBaseline()
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    peer_ = fork();
    if (peer_ == 0) {
        // Were the child to keep this end, it would hold its own connection open and never read
        // end of file.
        close(fds[0]);
        Peer(fds[1]);
    }
    close(fds[1]);
    fd_ = peer_ > 0 ? fds[0] : -1;
    if (peer_ < 0)
        close(fds[0]);
}

SocketBaseline::~SocketBaseline()
{
    // Closing comes before waiting, since end of file is what makes the peer leave its loop.
    if (fd_ >= 0)
        close(fd_);
    if (peer_ > 0)
        waitpid(peer_, nullptr, 0);
}

bool SocketBaseline::Write(size_t bytes)
{
    const Command command{'w', bytes};
    char ack = 0;
    return SendAll(fd_, reinterpret_cast<const char*>(&command), sizeof command)
           && SendAll(fd_, Buffer(bytes).data(), bytes) && ReceiveAll(fd_, &ack, 1);
}

} // namespace varnel::bench
