#pragma once

#include <chrono>
#include <future>
#include <string>

namespace varnel::remoting {

// The address libdbus connects to for the session bus: DBUS_SESSION_BUS_ADDRESS, else the
// user's runtime folder's bus socket when there is one, else "autolaunch:".
std::string SessionBusAddress();

// Whether the bus at address answers: a private libdbus connection of its own connects,
// authenticates and says Hello, on a thread of its own, and the future holds true once the
// bus has answered within deadline, false when it refused or stayed silent.
//
// QtDBus connects every connection on one internal thread and waits there for as long as
// the bus takes, so it is handed only a bus that answered. A socket connect() that blocks
// (a listener whose backlog is full) is the one step libdbus cannot time out: that thread
// is then left behind, holds nothing of the caller's, and does not keep the process from
// ending. Callers wait on the future for deadline at most and start no second probe while
// one is out, so at most one is left behind.
std::future<bool> ProbeBus(std::string address, std::chrono::milliseconds deadline);

} // namespace varnel::remoting
