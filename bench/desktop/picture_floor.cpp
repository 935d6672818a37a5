/*
 * Passes a block of bytes and one open descriptor between processes over a unix stream socket. One
 * side calls ListenOn and accepts, the other calls ConnectTo; then SendFd on one end pairs with
 * ReceiveFd on the other, with the same byte count on both.
 */
#include "picture_floor.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace varnel::bench {
namespace {

bool AddressOf(const char* path, sockaddr_un* address)
{
    *address = {};
    address->sun_family = AF_UNIX;
    // The terminating null must fit too: with Linux's 108-byte sun_path, a path of 107 characters
    // passes and one of 108 is refused.
    if (std::strlen(path) >= sizeof address->sun_path)
        return false;
    std::strcpy(address->sun_path, path);
    return true;
}

// A message of one part and room for one descriptor.
struct OneFdMessage {
    // header points at this object's own part and control, so a copy would still refer to the
    // original's buffers.
    OneFdMessage(void* data, size_t bytes) : part{data, bytes}
    {
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    iovec part;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
};

} // namespace

int ListenOn(const char* path)
{
    sockaddr_un address;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // bind fails on a path that already exists, such as a socket file left by an earlier run.
    unlink(path);
    if (fd < 0 || !AddressOf(path, &address) || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(fd, 1) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

int ConnectTo(const char* path)
{
    sockaddr_un address;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || !AddressOf(path, &address)
        || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

bool SendFd(int socket, const void* data, size_t bytes, int fd)
{
    OneFdMessage message(const_cast<void*>(data), bytes);
    cmsghdr* header = CMSG_FIRSTHDR(&message.header);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    // MSG_NOSIGNAL turns a vanished peer into a false return instead of a SIGPIPE that ends the
    // process.
    return sendmsg(socket, &message.header, MSG_NOSIGNAL) == ssize_t(bytes);
}

bool ReceiveFd(int socket, void* data, size_t bytes, int* fd)
{
    OneFdMessage message(data, bytes);
    *fd = -1;
    // MSG_WAITALL keeps a stream from handing over only the first part of the bytes.
    if (recvmsg(socket, &message.header, MSG_CMSG_CLOEXEC | MSG_WAITALL) != ssize_t(bytes))
        return false;
    const cmsghdr* header = CMSG_FIRSTHDR(&message.header);
    if (!header || header->cmsg_type != SCM_RIGHTS)
        return false;
    std::memcpy(fd, CMSG_DATA(header), sizeof *fd);
    return true;
}

} // namespace varnel::bench
