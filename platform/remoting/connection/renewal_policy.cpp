/*
 * Holds the process's one renewal policy, and doubles waits within a given policy's bounds.
 */
#include "renewal_policy.h"

#include <algorithm>

namespace varnel::remoting {
namespace {

RenewalPolicy& Policy()
{
    static RenewalPolicy policy;
    return policy;
}

} // namespace

RenewalPolicy CurrentRenewalPolicy() { return Policy(); }

void SetRenewalPolicy(const RenewalPolicy& policy) { Policy() = policy; }

std::chrono::milliseconds NextRenewalInterval(std::chrono::milliseconds interval, const RenewalPolicy& policy)
{
    // By default 0 gives 500 ms, 500 gives 1000, and 16000 gives 30000, not 32000.
    return std::min(std::max(interval * 2, policy.firstInterval), policy.longestInterval);
}

} // namespace varnel::remoting
