#pragma once

namespace varnel::remoting {

// QtDBus's connection to the session bus, made ahead of its first use: call once the bus has
// answered a probe, before or after the application is made. As soon as the application
// exists, a thread of its own connects (QtDBus authenticates and says Hello on its internal
// thread and blocks its caller meanwhile), so that the UI thread finds the connection made,
// or waits only for the rest of a connection already under way, when a click first needs
// the bus. Over a link of 80 ms that spares the click some four round trips.
void ConnectSessionBusAhead();

} // namespace varnel::remoting
