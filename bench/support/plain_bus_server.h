#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

struct DBusConnection;
struct DBusMessage;

namespace varnel::bench {

// A private libdbus connection to the bus at address, registered (Hello answered); throws
// std::runtime_error naming who wanted it when there is none.
DBusConnection* ConnectPlainly(const std::string& address, const std::string& who);

// A plain libdbus connection to a bus, on a thread of its own, that answers every method
// call at once with what answer makes of it: the floor of any server on the same daemon.
class PlainBusServer {
public:
    // The reply to call (a new message, sent and released here), or null to leave it.
    using Answer = std::function<DBusMessage*(DBusMessage* call)>;

    // Throws std::runtime_error when the bus at address cannot be reached.
    PlainBusServer(const std::string& address, Answer answer);
    ~PlainBusServer();
    PlainBusServer(const PlainBusServer&) = delete;
    PlainBusServer& operator=(const PlainBusServer&) = delete;

    // Its unique name on the bus.
    const std::string& name() const { return name_; }

private:
    DBusConnection* connection_ = nullptr;
    Answer answer_;
    std::string name_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace varnel::bench
