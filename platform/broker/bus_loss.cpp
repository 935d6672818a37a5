/*
 * Keeps one replaceable reporter for the whole process, built on first use, which ReportBusLoss
 * calls and SetBusLossReporter swaps.
 */
#include "bus_loss.h"

#include <cstdio>
#include <utility>

namespace varnel {
namespace {

std::function<void()>& Reporter()
{
    static std::function<void()> reporter = [] {
        std::fputs("varnel broker: the session bus is gone and did not come back; other programs can no longer "
                   "reach this one's objects\n",
                   stderr);
    };
    return reporter;
}

} // namespace

// The reporter must not be empty: calling an empty std::function throws.
void ReportBusLoss() { Reporter()(); }

std::function<void()> SetBusLossReporter(std::function<void()> reporter)
{
    return std::exchange(Reporter(), std::move(reporter));
}

} // namespace varnel
