/*
 * Runs a dbus-daemon as a child process in a temporary folder and points the test's environment at
 * it. Start() writes the configuration, moves HOME for cookie authentication, launches the daemon,
 * and only then publishes the address that the daemon printed through a pipe. Restart() ends the
 * child and launches another from the same configuration file, which on a unix socket names the
 * same path. The destructor ends the daemon, puts back the variables it has earlier values for,
 * and removes the folder.
 */
#include "private_session_bus.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace varnel::test {
namespace {

constexpr auto kAddressBound = std::chrono::seconds(10);

std::string AuthenticationFor(BusTransport transport)
{
    switch (transport) {
    case BusTransport::UnixSocket:
        return "  <auth>EXTERNAL</auth>\n";
    case BusTransport::LoopbackTcp:
        return "  <auth>DBUS_COOKIE_SHA1</auth>\n";
    case BusTransport::LoopbackTcpAnonymous:
        return "  <auth>ANONYMOUS</auth>\n  <allow_anonymous/>\n";
    }
    return {};
}

// The session bus's own policy and limits, without its service folders: nothing on this
// bus is started on demand. It listens on loopback only, and admits anonymous clients only
// when asked to; on a socket of a fixed name, so that a restarted daemon is found where the
// first one was.
std::string ConfigFor(const std::string& folder, BusTransport transport)
{
    // Port 0 leaves the choice to the kernel, so over TCP the real port is known only from the
    // address the daemon prints.
    const bool tcp = transport != BusTransport::UnixSocket;
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>" + (tcp ? std::string("tcp:host=127.0.0.1,port=0") : "unix:path=" + folder + "/bus") +
           "</listen>\n" + AuthenticationFor(transport) +
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "  <limit name=\"max_incoming_bytes\">1000000000</limit>\n"
           "  <limit name=\"max_outgoing_bytes\">1000000000</limit>\n"
           "  <limit name=\"max_message_size\">1000000000</limit>\n"
           "  <limit name=\"max_replies_per_connection\">50000</limit>\n"
           "</busconfig>\n";
}

// The keyring's home for the daemon and every client; the previous HOME, if any.
std::optional<std::string> MoveHomeInto(const std::string& folder)
{
    const std::string home = folder + "/home";
    std::filesystem::create_directory(home);
    std::optional<std::string> previous;
    if (const char* old = getenv("HOME"))
        previous = old;
    setenv("HOME", home.c_str(), 1);
    return previous;
}

std::string MakeFolder()
{
    // mkdtemp replaces the X's in place, so pattern ends up as the name of the folder it made.
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-bus-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for the private bus: " + std::string(strerror(errno)));
    return pattern;
}

[[noreturn]] void ExecDaemon(const std::string& configFile, int addressFd, int descriptorLimit)
{
    // The daemon must not outlive a test that is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const std::string printAddress = "--print-address=" + std::to_string(addressFd);
    const std::string config = "--config-file=" + configFile;
    // prlimit sets the limit on itself and then executes dbus-daemon in its own place, so the
    // process id from fork stays the daemon's and the signal set above still applies.
    if (descriptorLimit > 0) {
        const std::string limit = "--nofile=" + std::to_string(descriptorLimit) + ":" + std::to_string(descriptorLimit);
        execlp("prlimit", "prlimit", limit.c_str(), "dbus-daemon", config.c_str(), "--nofork", printAddress.c_str(),
               static_cast<char*>(nullptr));
    }
    execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", printAddress.c_str(),
           static_cast<char*>(nullptr));
    // Reached only when exec failed. _exit skips the parent's exit handlers and buffered output
    // copied by fork; the closing pipe then tells ReadAddress at once that no address will come.
    _exit(127);
}

// The first line the daemon writes, or "" when none comes within the bound.
std::string ReadAddress(int fd)
{
    std::string text;
    // One deadline covers the whole line: if a first piece arrives after 4 s, the next poll waits
    // at most about 6 s.
    const auto deadline = std::chrono::steady_clock::now() + kAddressBound;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char chunk[256];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        // Zero means that no writer is left, as when the daemon exits before it finishes its line.
        if (got <= 0)
            return {};
        text.append(chunk, static_cast<size_t>(got));
    }
    return text.substr(0, text.find('\n'));
}

// Without the daemon's guid: a client that connects again then accepts a restarted daemon,
// as clients of a service manager's session bus do.
std::string WithoutGuid(const std::string& address)
{
    // "unix:path=/tmp/a/bus,guid=12ef" becomes "unix:path=/tmp/a/bus"; whatever follows the guid
    // goes too.
    const size_t guid = address.find(",guid=");
    return guid == std::string::npos ? address : address.substr(0, guid);
}

// A new daemon with that configuration, and the address it announced ("" when none came).
std::pair<pid_t, std::string> Launch(const std::string& configFile, int descriptorLimit)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("cannot make a pipe for the private bus");
    const pid_t daemon = fork();
    if (daemon < 0)
        throw std::runtime_error("cannot start dbus-daemon: fork failed");
    if (daemon == 0) {
        close(pipeFds[0]);
        ExecDaemon(configFile, pipeFds[1], descriptorLimit);
    }
    // The child must hold the only write end, or a daemon that dies early would not end the pipe
    // and ReadAddress would wait out its bound.
    close(pipeFds[1]);
    const std::string address = WithoutGuid(ReadAddress(pipeFds[0]));
    close(pipeFds[0]);
    return {daemon, address};
}

void Stop(pid_t daemon)
{
    kill(daemon, SIGTERM);
    // A stopped daemon would keep the signal pending, and the wait below would not end.
    kill(daemon, SIGCONT);
    waitpid(daemon, nullptr, 0);
}

} // namespace

std::unique_ptr<PrivateSessionBus> PrivateSessionBus::Start(BusTransport transport, int descriptorLimit)
{
    const std::string folder = MakeFolder();
    const std::string configFile = folder + "/bus.conf";
    // The temporary stream closes at the end of this statement, so the file is written out before
    // the daemon reads it.
    std::ofstream(configFile) << ConfigFor(folder, transport);
    std::optional<std::string> previousHome;
    // Has to come before Launch: the daemon inherits HOME at fork.
    if (transport == BusTransport::LoopbackTcp)
        previousHome = MoveHomeInto(folder);

    const auto [daemon, address] = Launch(configFile, descriptorLimit);
    if (address.empty()) {
        Stop(daemon);
        std::filesystem::remove_all(folder);
        throw std::runtime_error("dbus-daemon announced no address within 10 s (is dbus-daemon installed?)");
    }
    std::optional<std::string> previousAddress;
    if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS"))
        previousAddress = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return std::unique_ptr<PrivateSessionBus>(
        new PrivateSessionBus(daemon, descriptorLimit, folder, address, std::move(previousHome),
                              std::move(previousAddress)));
}

void PrivateSessionBus::Restart()
{
    EndDaemon();
    StartDaemon();
}

void PrivateSessionBus::EndDaemon()
{
    // daemon_ becomes -1 before the signals go out, so a second call, or the destructor after
    // EndDaemon(), does nothing.
    if (daemon_ > 0)
        Stop(std::exchange(daemon_, -1));
}

void PrivateSessionBus::StartDaemon()
{
    const auto [daemon, address] = Launch(folder_ + "/bus.conf", descriptorLimit_);
    // Kept before the check, so that a daemon that announced nothing is still ended by the
    // destructor.
    daemon_ = daemon;
    if (address.empty())
        throw std::runtime_error("the restarted dbus-daemon announced no address within 10 s");
}

void PrivateSessionBus::Pause() const
{
    kill(daemon_, SIGSTOP);
}

void PrivateSessionBus::Resume() const
{
    kill(daemon_, SIGCONT);
}

// socketPath_ is built from the member folder_, which is declared before it; the parameter has
// been moved from by then.
PrivateSessionBus::PrivateSessionBus(pid_t daemon, int descriptorLimit, std::string folder, std::string address,
                                     std::optional<std::string> previousHome, std::optional<std::string> previousAddress)
    : daemon_(daemon),
      descriptorLimit_(descriptorLimit),
      folder_(std::move(folder)),
      socketPath_(folder_ + "/bus"),
      address_(std::move(address)),
      previousHome_(std::move(previousHome)),
      previousAddress_(std::move(previousAddress))
{
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Ended first, so that the daemon is not using the folder when it is removed.
    EndDaemon();
    if (previousHome_)
        setenv("HOME", previousHome_->c_str(), 1);
    if (previousAddress_)
        setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_->c_str(), 1);
    // With an error_code, remove_all reports a file system error instead of throwing, which would
    // end the process in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

} // namespace varnel::test
