#pragma once

#include <chrono>

namespace varnel::remoting {

// How a process that lost its session bus (or found none answering at start) tries again.
// It never gives up: a bus daemon that is out of descriptors or restarting may be back at
// any moment. The defaults suit a user's desktop; tests shorten them.
struct RenewalPolicy {
    // The wait before the first attempt; each unanswered attempt doubles it, up to longest.
    std::chrono::milliseconds firstInterval{500};
    std::chrono::milliseconds longestInterval{30'000};
    // How long one attempt waits for the bus to answer.
    std::chrono::milliseconds answerDeadline{2'000};
    // How long the bus may stay away before the program is told: a service manager
    // restarts it well within this, and nobody needs to hear of that.
    std::chrono::milliseconds tellAfter{10'000};
};

RenewalPolicy CurrentRenewalPolicy();
void SetRenewalPolicy(const RenewalPolicy& policy);

// The wait after an unanswered attempt that waited interval.
std::chrono::milliseconds NextRenewalInterval(std::chrono::milliseconds interval, const RenewalPolicy& policy);

} // namespace varnel::remoting
