#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace varnel::test {

// A link between clients and a bus that is longer or poorer than a local socket: every
// connection accepted at address() is forwarded, byte for byte, to the bus at the target
// address, each direction held back by a one-way delay (a round trip costs twice it). Like
// an ssh forward, it carries bytes only: descriptors a client sends are dropped, so a client
// that agreed with the daemon to pass them loses its connection when it does.
class LinkRelay {
public:
    enum class Listen {
        UnixSocket,  // in a folder of the relay's own
        LoopbackTcp, // 127.0.0.1, a port of the kernel's choosing
    };

    // target: a D-Bus address of the unix:path=, unix:abstract= or tcp:host=,port= form.
    // Throws std::runtime_error when it cannot listen or cannot read the target.
    LinkRelay(const std::string& target, Listen listen, std::chrono::milliseconds oneWayDelay = {});
    ~LinkRelay();
    LinkRelay(const LinkRelay&) = delete;
    LinkRelay& operator=(const LinkRelay&) = delete;

    // The D-Bus address that clients connect to.
    const std::string& address() const { return address_; }

    // Bytes carried so far from clients to the bus, and from the bus to clients.
    uint64_t bytesToBus() const { return toBus_.load(); }
    uint64_t bytesToClients() const { return toClients_.load(); }

    // Closes every link now, without flushing what is held back: a link that drops mid-call.
    // Connections made afterwards are relayed as before.
    void CutLinks();

private:
    struct Links;
    void Relay();

    std::string address_;
    std::string folder_; // the unix socket's, removed at the end
    std::chrono::milliseconds oneWayDelay_;
    std::unique_ptr<Links> links_;
    int listener_ = -1;
    int wake_ = -1; // an eventfd: stop, or cut the links
    std::atomic<bool> stop_{false};
    std::atomic<bool> cut_{false};
    std::atomic<uint64_t> toBus_{0};
    std::atomic<uint64_t> toClients_{0};
    std::thread thread_;
};

} // namespace varnel::test
