/*
 * Passes each bus change to a single reporter shared by the whole process, which writes to
 * standard error until another is set.
 */
#include "bus_change.h"

#include <cstdio>
#include <utility>

namespace varnel {
namespace {

std::function<void(BusChange)>& Reporter()
{
    static std::function<void(BusChange)> reporter = [](BusChange change) {
        std::fputs(change == BusChange::Lost
                       ? "varnel broker: the session bus is away; other programs cannot reach this one's objects "
                         "until it is back\n"
                       : "varnel broker: the session bus is back; this one's objects are published again\n",
                   stderr);
    };
    return reporter;
}

} // namespace

void ReportBusChange(BusChange change) { Reporter()(change); }

// The returned reporter lets a caller put the old one back. An empty function must not stay set:
// calling it throws std::bad_function_call.
std::function<void(BusChange)> SetBusChangeReporter(std::function<void(BusChange)> reporter)
{
    return std::exchange(Reporter(), std::move(reporter));
}

} // namespace varnel
