/*
 * Relays bytes between clients and a D-Bus daemon, holding each piece for a fixed delay, so that a
 * nearby bus behaves like one across a slow link. The constructor checks the target address,
 * listens on a socket of its own and starts one thread, which opens a connection to the bus for
 * each client it accepts. That thread alone changes the set of links while it runs: other threads
 * set stop_ or cut_ and then write to the eventfd wake_. Bytes read from one side wait in a queue
 * until they are due at the other.
 */
#include "link_relay.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace varnel::test {
namespace {

using Clock = std::chrono::steady_clock;

// The first of an address's alternatives, as key=value pairs after its transport.
std::pair<std::string, std::map<std::string, std::string>> ParseAddress(const std::string& address)
{
    // "unix:path=/tmp/a,guid=1f;tcp:host=b" is cut at the semicolon and gives "unix" with
    // path=/tmp/a and guid=1f. Without a semicolon the whole address is taken.
    const std::string first = address.substr(0, address.find(';'));
    const size_t colon = first.find(':');
    if (colon == std::string::npos)
        throw std::runtime_error("not a D-Bus address: " + address);
    std::map<std::string, std::string> keys;
    size_t at = colon + 1;
    while (at < first.size()) {
        // After the last pair find() gives npos, which min() brings down to the end of the text;
        // at then passes the end and the loop stops.
        const size_t comma = std::min(first.find(',', at), first.size());
        const std::string pair = first.substr(at, comma - at);
        if (const size_t equals = pair.find('='); equals != std::string::npos)
            keys[pair.substr(0, equals)] = pair.substr(equals + 1);
        at = comma + 1;
    }
    return {first.substr(0, colon), keys};
}

void Throw(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Small messages go at once: the link's delay is the only one wanted.
void SendAtOnce(int fd)
{
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // fails harmlessly on unix sockets
}

// An abstract name follows a leading zero byte and is delimited by the length alone, so the length
// must count exactly that byte and the name: "bus" takes 1 + 3 bytes of sun_path. Returns -1 when
// the connection fails, and throws only for a path that is too long.
int ConnectUnix(const std::string& path, bool abstract)
{
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (path.size() + 1 > sizeof where.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(where.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const socklen_t length = offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&where), length) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

int ConnectTcp(const std::string& host, const std::string& port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return -1;
    // Only the first address found is tried. The list owns ai_addr, so it is freed after
    // connect().
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!connected && fd >= 0)
        close(fd);
    return connected ? fd : -1;
}

// What one side sent, held until it is due at the other.
struct Chunk {
    Clock::time_point due;
    std::string bytes;
    size_t written = 0;
};

// The descriptors are borrowed: both directions of a link name the same two, and Link closes them.
struct Direction {
    int from = -1;
    int to = -1;
    std::atomic<uint64_t>* carried = nullptr;
    std::deque<Chunk> held;
    bool ended = false; // `from` closed or failed

    bool HasDue(Clock::time_point now) const { return !held.empty() && held.front().due <= now; }
    bool Finished() const { return ended && held.empty(); }
};

struct Link {
    Direction up;   // client to bus
    Direction down; // bus to client
    bool broken = false;

    ~Link()
    {
        // up.from is the client and down.from the bus, so each descriptor is closed once; the two
        // `to` fields repeat them.
        close(up.from);
        close(down.from);
    }
};

// Reads what `from` has; false when it has ended.
bool ReadInto(Direction& direction, std::chrono::milliseconds delay)
{
    char buffer[256 * 1024];
    // recv() without room for control messages: descriptors that came along are dropped.
    const ssize_t got = recv(direction.from, buffer, sizeof buffer, MSG_DONTWAIT);
    // Relay() tries every direction after a wake-up, readable or not, so having nothing to read is
    // normal. A result of 0 is the other side's end of stream.
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (got <= 0)
        return false;
    // The delay is the same for each chunk, so the front of the queue is always due first. With 20
    // ms, chunks read at 100 and 105 are due at 120 and 125: the delay does not add up. The bytes
    // are counted here, before they are delivered.
    direction.held.push_back({Clock::now() + delay, std::string(buffer, size_t(got))});
    *direction.carried += uint64_t(got);
    return true;
}

// Writes what is due; false when `to` has failed.
bool WriteDue(Direction& direction)
{
    const auto now = Clock::now();
    while (direction.HasDue(now)) {
        Chunk& chunk = direction.held.front();
        const ssize_t put = send(direction.to, chunk.bytes.data() + chunk.written, chunk.bytes.size() - chunk.written,
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        // A full socket buffer is no failure; the chunk stays in front for a later round.
        if (put < 0)
            return errno == EAGAIN || errno == EINTR;
        // When 600 of 1000 bytes are taken, the chunk stays with written at 600, and the next call
        // sends the remaining 400.
        chunk.written += size_t(put);
        if (chunk.written < chunk.bytes.size())
            return true;
        direction.held.pop_front();
    }
    return true;
}

} // namespace

struct LinkRelay::Links {
    std::string transport;
    std::map<std::string, std::string> target;
    std::vector<std::unique_ptr<Link>> open;

    // The at() calls rely on the constructor having checked that the keys for the transport are
    // there. Returns -1 when the bus cannot be reached.
    int ConnectToBus() const
    {
        if (transport == "tcp")
            return ConnectTcp(target.at("host"), target.at("port"));
        if (target.count("abstract"))
            return ConnectUnix(target.at("abstract"), true);
        return ConnectUnix(target.at("path"), false);
    }
};

LinkRelay::LinkRelay(const std::string& target, Listen listen, std::chrono::milliseconds oneWayDelay)
    : oneWayDelay_(oneWayDelay), links_(std::make_unique<Links>())
{
    auto [transport, keys] = ParseAddress(target);
    const bool known = (transport == "tcp" && keys.count("host") && keys.count("port")) ||
                       (transport == "unix" && (keys.count("path") || keys.count("abstract")));
    if (!known)
        throw std::runtime_error("the relay cannot reach " + target);
    links_->transport = transport;
    links_->target = keys;
    if (listen == Listen::UnixSocket) {
        char folder[] = "/tmp/varnel-relay-XXXXXX";
        if (!mkdtemp(folder))
            Throw("mkdtemp");
        folder_ = folder;
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        const std::string path = folder_ + "/link";
        std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
            Throw("cannot listen at " + path);
        address_ = "unix:path=" + path;
    } else {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof where;
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port in where is still 0, which lets the kernel pick a free one; getsockname() then
        // puts it into where for the address.
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length) != 0)
            Throw("cannot listen on loopback");
        address_ = "tcp:host=127.0.0.1,port=" + std::to_string(ntohs(where.sin_port));
    }
    if (::listen(listener_, 64) != 0)
        Throw("listen");
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0)
        Throw("eventfd");
    thread_ = std::thread([this] { Relay(); });
}

LinkRelay::~LinkRelay()
{
    // Set before the wake-up, so that the loop finds it when poll() returns.
    stop_ = true;
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    thread_.join();
    links_->open.clear();
    close(listener_);
    close(wake_);
    if (!folder_.empty())
        std::filesystem::remove_all(folder_);
}

void LinkRelay::CutLinks()
{
    // The links belong to the relay thread, so this only leaves a request and wakes it. The links
    // may still be open when this returns.
    cut_ = true;
    const uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

void LinkRelay::Relay()
{
    std::vector<pollfd> watched;
    while (!stop_) {
        auto& open = links_->open;
        const auto now = Clock::now();
        // Rebuilt each round, as links come and go; the first two places are fixed, and the code
        // below reads them by index.
        watched = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
        std::optional<Clock::time_point> next;
        for (const auto& link : open)
            for (const Direction* direction : {&link->up, &link->down}) {
                // End of stream stays readable for good, so a side that has ended no longer asks
                // for POLLIN.
                watched.push_back({direction->from, short(direction->ended ? 0 : POLLIN), 0});
                // A socket is writable most of the time, so POLLOUT is asked for only when bytes
                // are due; otherwise poll() would return at once while they are held.
                watched.push_back({direction->to, short(direction->HasDue(now) ? POLLOUT : 0), 0});
                if (!direction->held.empty() && !direction->HasDue(now))
                    next = std::min(next.value_or(direction->held.front().due), direction->held.front().due);
            }
        int timeout = -1;
        // Rounded up so as not to wake too early: with 0.4 ms left, rounding down would give 0 and
        // spin until the chunk is due. With nothing held for later, -1 waits without a limit.
        if (next)
            timeout = int(std::chrono::ceil<std::chrono::milliseconds>(*next - now).count());
        if (poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            return;
        if (watched[0].revents) {
            // Reading resets the eventfd; otherwise each later poll() would return at once.
            uint64_t count;
            (void)!read(wake_, &count, sizeof count);
            if (cut_.exchange(false))
                open.clear();
            continue;
        }
        if (watched[1].revents & POLLIN) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int bus = client >= 0 ? links_->ConnectToBus() : -1;
            // A client whose bus connection failed is closed at once, so it sees its own
            // connection end.
            if (bus < 0) {
                if (client >= 0)
                    close(client);
            } else {
                SendAtOnce(client);
                SendAtOnce(bus);
                auto link = std::make_unique<Link>();
                link->up = {client, bus, &toBus_, {}};
                link->down = {bus, client, &toClients_, {}};
                open.push_back(std::move(link));
            }
        }
        for (auto& link : open)
            for (Direction* direction : {&link->up, &link->down}) {
                if (!direction->ended && !ReadInto(*direction, oneWayDelay_))
                    direction->ended = true;
                // Tried even after the reading side has ended, so that what it sent last is still
                // delivered when due.
                if (!WriteDue(*direction))
                    link->broken = true;
            }
        // A link goes when a write failed or when either direction has ended and delivered all it
        // held; erasing it closes both sockets.
        std::erase_if(open, [](const std::unique_ptr<Link>& link) {
            return link->broken || link->up.Finished() || link->down.Finished();
        });
    }
}

} // namespace varnel::test
