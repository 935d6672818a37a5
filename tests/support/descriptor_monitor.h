#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace varnel::test {

// Watches every message on a bus (the daemon's Monitoring.BecomeMonitor) and counts the
// calls and replies that carry descriptors, so a test can show whether values went inline
// or in shared memory. Signals are left out: the checks of descriptor passing are signals.
class DescriptorMonitor {
public:
    // Monitors the bus at address; throws std::runtime_error when the bus refuses.
    explicit DescriptorMonitor(const std::string& address);
    ~DescriptorMonitor();
    DescriptorMonitor(const DescriptorMonitor&) = delete;
    DescriptorMonitor& operator=(const DescriptorMonitor&) = delete;

    // Waits (bounded) until the monitor has seen every message that the bus took before
    // this call: a mark sent now, on a connection of the monitor's own, has come by.
    bool CatchUp();
    // Calls and replies seen so far that carried one or more descriptors.
    int callsWithDescriptors() const { return withDescriptors_.load(); }

private:
    struct Connections;
    void Watch();

    std::unique_ptr<Connections> connections_;
    std::atomic<bool> stop_{false};
    std::atomic<int> withDescriptors_{0};
    std::atomic<unsigned> marksSeen_{0};
    unsigned marksSent_ = 0;
    std::thread thread_;
};

} // namespace varnel::test
