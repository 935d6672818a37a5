#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varnel::test {

// A method call as a monitor of the bus saw it go by.
struct SeenCall {
    std::string sender; // unique name
    std::string destination;
    std::string interface;
    std::string member;
};

// Watches every method call on the bus at address (BecomeMonitor on a connection of its
// own, read on a thread of its own), so a test can say exactly what a client sent. The bus
// hands a monitor the calls in the order it routes them.
class BusMonitor {
public:
    // Throws std::runtime_error when the bus refuses to be monitored.
    explicit BusMonitor(const std::string& address);
    ~BusMonitor();
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    // What was seen so far, from sender alone when it is given.
    std::vector<SeenCall> Calls(const std::string& sender = {}) const;
    // The members that sender called, in order.
    std::vector<std::string> Members(const std::string& sender) const;

private:
    struct Connection;
    void Read();

    std::unique_ptr<Connection> connection_;
    mutable std::mutex mutex_;
    std::vector<SeenCall> seen_;
    int wake_ = -1; // an eventfd: stop
    std::thread thread_;
};

} // namespace varnel::test
