#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace varnel::test {

enum class BusTransport {
    UnixSocket,  // EXTERNAL authentication; descriptors pass
    LoopbackTcp, // 127.0.0.1, a port of the daemon's choosing; no descriptors pass
    // As LoopbackTcp, but clients authenticate with ANONYMOUS: the fewest round trips a
    // connection can take, for measuring them; never a bus for anything but a test.
    LoopbackTcpAnonymous,
};

// A dbus-daemon of the test's own, so no test ever reaches the user's session bus. Start()
// points DBUS_SESSION_BUS_ADDRESS at it until its end; call it before anything of Qt touches the bus,
// because QtDBus connects once and keeps that connection. The daemon dies with the test
// process, even when the test is killed.
//
// Over TCP, where the peer's user cannot be asked of the socket, clients authenticate with
// DBUS_COOKIE_SHA1: Start() points HOME at a folder of the bus's own, where the daemon keeps
// the keyring that the test and the programs it starts read; HOME comes back afterwards.
class PrivateSessionBus {
public:
    // Throws std::runtime_error when the daemon cannot be started or announces no address.
    // A descriptorLimit above 0 holds the daemon to that many open descriptors (soft and
    // hard), as a desktop session's daemon is held to 1024.
    static std::unique_ptr<PrivateSessionBus> Start(BusTransport transport = BusTransport::UnixSocket,
                                                    int descriptorLimit = 0);
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

    // Ends the daemon, which every client sees as the loss of its bus, and starts a new one
    // at the same address (on a unix socket only). Throws as Start() does.
    void Restart();
    // The two halves of Restart(), for a bus that stays away meanwhile; the socket's path is
    // free between them, for a stand-in of the test's own.
    void EndDaemon();
    void StartDaemon();
    const std::string& socketPath() const { return socketPath_; }
    pid_t daemonPid() const { return daemon_; }

    // Stops the daemon (SIGSTOP) and lets it go on (SIGCONT): a bus that takes messages
    // into its socket and answers none, as a daemon that hangs or a link that dropped
    // without a word. Ending the bus lets a stopped daemon go on first.
    void Pause() const;
    void Resume() const;

private:
    PrivateSessionBus(pid_t daemon, int descriptorLimit, std::string folder, std::string address,
                      std::optional<std::string> previousHome, std::optional<std::string> previousAddress);

    pid_t daemon_; // -1 while ended
    int descriptorLimit_;
    std::string folder_;
    std::string socketPath_;
    std::string address_;
    std::optional<std::string> previousHome_; // set when HOME was replaced
    std::optional<std::string> previousAddress_; // put back at the end, as HOME is
};

} // namespace varnel::test
