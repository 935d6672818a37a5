/*
 * Forwards to the bus endpoint, or runs the callback inline, before returning, when there is none.
 */
#include "remote_clients.h"

#include "remoting/endpoint/bus_endpoint.h"

namespace varnel {

void WhenNoRemoteClientHolds(std::function<void()> done)
{
    if (remoting::BusEndpoint* endpoint = remoting::BusEndpoint::Get())
        endpoint->WhenNoClientHolds(std::move(done));
    else
        done();
}

} // namespace varnel
