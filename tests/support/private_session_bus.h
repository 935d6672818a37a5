#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace varnel::test {

// A dbus-daemon of the test's own, so no test ever reaches the user's session bus. Start()
// points DBUS_SESSION_BUS_ADDRESS at it; call it before anything of Qt touches the bus,
// because QtDBus connects once and keeps that connection. The daemon dies with the test
// process, even when the test is killed.
class PrivateSessionBus {
public:
    // Throws std::runtime_error when the daemon cannot be started or announces no address.
    static std::unique_ptr<PrivateSessionBus> Start();
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    PrivateSessionBus(pid_t daemon, std::string folder, std::string address);

    pid_t daemon_;
    std::string folder_;
    std::string address_;
};

} // namespace varnel::test
