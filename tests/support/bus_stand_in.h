#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace varnel::test {

// A listening unix socket at a bus's address that is no bus: it accepts every connection
// and then either closes it at once (a daemon that refuses, as one out of descriptors) or
// holds it and never speaks (a daemon that hangs). The socket goes with it.
class BusStandIn {
public:
    enum class Behaviour { Refuses, NeverAnswers };

    BusStandIn(std::string path, Behaviour behaviour);
    ~BusStandIn();
    BusStandIn(const BusStandIn&) = delete;
    BusStandIn& operator=(const BusStandIn&) = delete;

    // Connections accepted so far.
    int accepted() const { return accepted_.load(); }

private:
    void Serve();

    std::string path_;
    Behaviour behaviour_;
    int listener_ = -1;
    int stop_ = -1; // an eventfd that ends Serve()
    std::vector<int> held_;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

} // namespace varnel::test
