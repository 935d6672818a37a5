/*
 * Listens on a unix socket path and accepts connections on a thread, without reading or writing on
 * them. The socket is listening before the constructor returns, so a client can connect at once.
 * The destructor wakes the thread through the eventfd stop_, joins it, and then closes the
 * descriptors and removes the path.
 */
#include "bus_stand_in.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace varnel::test {

BusStandIn::BusStandIn(std::string path, Behaviour behaviour) : path_(std::move(path)), behaviour_(behaviour)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path's terminating zero must fit too: where sun_path has 108 bytes, the longest path
    // accepted is 107.
    if (path_.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path_);
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    // bind() fails on a path that already exists, such as a socket file left behind by an earlier
    // run.
    unlink(path_.c_str());
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    stop_ = eventfd(0, EFD_CLOEXEC);
    if (listener_ < 0 || stop_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 64) != 0)
        throw std::runtime_error("cannot listen at " + path_ + ": " + std::strerror(errno));
    thread_ = std::thread(&BusStandIn::Serve, this);
}

BusStandIn::~BusStandIn()
{
    const uint64_t one = 1;
    (void)!write(stop_, &one, sizeof one);
    thread_.join();
    // held_ needs no lock: Serve() alone uses it until the join, and this thread after that.
    for (const int connection : held_)
        close(connection);
    close(listener_);
    close(stop_);
    unlink(path_.c_str());
}

void BusStandIn::Serve()
{
    pollfd entries[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
    while (poll(entries, 2, -1) > 0 && !(entries[1].revents & POLLIN)) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ++accepted_;
        if (behaviour_ == Behaviour::Refuses)
            close(connection);
        else
            held_.push_back(connection);
    }
}

} // namespace varnel::test
