#pragma once

#include <chrono>
#include <future>
#include <string>

namespace varnel::remoting {

// The address libdbus connects to for the session bus: DBUS_SESSION_BUS_ADDRESS, else the
// user's runtime folder's bus socket when there is one, else "autolaunch:".
std::string SessionBusAddress();

// What a probe of the bus finds out, off the caller's thread.
struct BusProbe {
    // Whether the bus answered Hello within the deadline: false when it refused or stayed
    // silent.
    std::future<bool> answers;
    // Whether descriptors crossed a connection to the bus and back (descriptor_check.h),
    // known one round trip after answers, within a deadline of its own; false where the bus
    // did not answer, the transport passes none (TCP) or VARNEL_PASS_DESCRIPTORS=0 says so.
    std::shared_future<bool> passesDescriptors;
};

// Asks the bus at address on a private libdbus connection of the probe's own, which
// connects, authenticates, says Hello and then checks that descriptors cross it, on a thread
// of its own.
//
// QtDBus connects every connection on one internal thread and waits there for as long as
// the bus takes, so it is handed only a bus that answered; the connection it makes is the
// same link as the probe's, so the check stands for it too without costing it a round trip.
// A socket connect() that blocks (a listener whose backlog is full) is the one step libdbus
// cannot time out: that thread is then left behind, holds nothing of the caller's, and does
// not keep the process from ending. Callers wait on the futures for deadline at most and
// start no second probe while one is out, so at most one is left behind.
BusProbe ProbeBus(std::string address, std::chrono::milliseconds deadline);

} // namespace varnel::remoting
