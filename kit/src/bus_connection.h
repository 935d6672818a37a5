#pragma once

#include "bus_message.h"

#include "remoting/connection/descriptor_check.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace varnel::kit {

// The answer to one call, filled in on the connection's thread.
class PendingReply {
public:
    // The reply (a method return or an error reply) once it comes within bound; throws
    // Error TimedOut after bound, BusLost as soon as the connection is lost.
    Message Wait(std::chrono::milliseconds bound);

    void Answer(Message reply);
    void Lose();

private:
    std::mutex mutex_;
    std::condition_variable answered_;
    Message reply_;
    bool lost_ = false;
};

// Told of the bus's signals and of the connection's loss, on the connection's thread; it
// must not wait for the bus.
struct SignalListener {
    std::function<void(DBusMessage*)> signal;
    std::function<void()> lost;
};

// A private libdbus connection to the session bus, served by a thread of its own that alone
// touches it: QtDBus would want the caller's QCoreApplication, and libdbus calls from several
// threads do not wake a thread waiting in the connection's poll. Shared by everything the
// process opened on it; a lost connection stays lost, and a later Session() makes a new one.
class BusConnection {
public:
    // The process's connection, made (bounded) when there is none or the last was lost.
    // Throws Error BusUnreachable (with the address and the reason; "does not answer" for a
    // bus that accepts and stays silent past a couple of seconds).
    static std::shared_ptr<BusConnection> Session(std::chrono::milliseconds bound);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    // Whether calls may carry descriptors and ask for results in them: only once a check
    // (remoting/connection/descriptor_check.h), sent right after Hello, has crossed the
    // connection both ways. Waits for its answer, bounded, only here: before the first call
    // whose form depends on it, long after the check came back on a working link.
    bool PassesDescriptors();
    bool Lost() const { return lost_; }

    // Sends call; its reply comes to the result (BusLost at once after a loss).
    std::shared_ptr<PendingReply> Call(Message call);
    // Sends message, asking for no reply.
    void Send(Message message);

    int AddListener(SignalListener listener);
    void RemoveListener(int id);

private:
    explicit BusConnection(std::string address);
    void Run(std::shared_ptr<PendingReply> hello);
    bool Connect(const std::shared_ptr<PendingReply>& hello);
    bool Open();
    // A link that drops descriptors (an ssh forward) ends the connection at the check, and
    // the daemon reads nothing sent after it: that is sent again, on a new connection that
    // carries values inline. False when the connection was lost otherwise, or cannot be made.
    bool ConnectInline();
    void StartDescriptorCheck(DBusMessage* helloReply);
    void AnswerDescriptorCheck(bool passes);
    void Serve();
    // Sends what callers queued; false once the destructor has begun, after sending the last.
    bool RunJobs();
    void SendWhatIsQueued();
    void LoseEverything();
    static DBusHandlerResult Filter(DBusConnection*, DBusMessage* message, void* self);

    const std::string address_;
    std::string failure_; // why Connect failed, for the caller
    DBusConnection* connection_ = nullptr;
    int wake_ = -1;
    std::atomic<bool> lost_ = false;
    bool stopping_ = false;

    struct Job {
        Message message;
        std::shared_ptr<PendingReply> reply; // null when no reply is wanted
    };
    std::mutex mutex_; // jobs_, stopping_, lost_ as seen by callers
    std::deque<Job> jobs_;
    std::mutex listenersMutex_; // held while a listener runs, so removing one waits for it
    std::map<int, SignalListener> listeners_;
    int nextListener_ = 1;
    std::map<dbus_uint32_t, std::shared_ptr<PendingReply>> waiting_; // the thread's own
    std::shared_ptr<PendingReply> hello_;                            // likewise
    std::unique_ptr<remoting::DescriptorCheck> check_;               // likewise, while it is out
    std::vector<Job> sentDuringCheck_;                               // likewise
    std::condition_variable checked_;
    std::optional<bool> passesDescriptors_; // under mutex_, once the check has answered
    std::thread thread_;
};

} // namespace varnel::kit
