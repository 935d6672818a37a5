#pragma once

#include "remoting/wire/call_weight.h"

#include <QDBusMessage>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace varnel::remoting {

// How much each client (its unique bus name) may have waiting, and have had answered lately,
// and how much all clients' waiting calls may hold together (connection_limits.h).
// A client never reading its replies leaves them in the bus daemon, which counts them
// against this process and stops reading it at 1 GB: where the daemon does not say what a
// client left unread (unread_replies.h), the recent bounds keep what one such client is
// sent in any 10 s to a quarter of that.
struct IntakeBounds {
    uint64_t callsPerClient = 64;
    // Two calls at the inline limit of 32 MiB.
    uint64_t bytesPerClient = uint64_t{64} << 20;
    uint64_t descriptorsPerClient = 128;
    // Of sealed memory, which costs the host nothing until a page is read: four of the
    // largest arrays.
    uint64_t sharedBytesPerClient = uint64_t{4} << 30;
    uint64_t bytesOfAll = uint64_t{256} << 20;
    // Twice this (QtDBus's copies) stays well inside a limit of 1024 open descriptors.
    uint64_t descriptorsOfAll = 192;
    std::chrono::seconds recentWindow{10};
    uint64_t recentBytesPerClient = uint64_t{256} << 20;
    uint64_t recentDescriptorsPerClient = 1024;
};

struct QueuedCall {
    QString client;
    QDBusMessage call;
    CallWeight weight;
    std::function<QDBusMessage(const QDBusMessage&)> answer;
};

// Calls waiting to be answered, one line per client. Each client's calls leave in the order
// they came; clients take turns, one call each, and a client whose call is being answered
// rejoins the turns behind everyone who came meanwhile. A call past a bound is refused and
// changes nothing.
class FairQueue {
public:
    using Clock = std::chrono::steady_clock;

    explicit FairQueue(IntakeBounds bounds = {}) : bounds_(bounds) {}

    // Empty when the call was queued, else the bound that refused it, said for its sender.
    QString Offer(QueuedCall call, Clock::time_point now);
    // What Offer would say now of a call of this weight, without queueing anything.
    QString Check(const QString& client, const CallWeight& weight, Clock::time_point now);
    // The most bytes a call of client may carry now before the client's bound of bytes
    // waiting refuses it: a call past it is refused, with that bound's message or a
    // bound's checked before it.
    uint64_t BytesLeft(const QString& client) const;
    // Whether a client's call may be taken now; a client it declines keeps its place.
    using Ready = std::function<bool(const QString& client)>;
    // The next call in turn of a client that ready accepts (any, without ready), its
    // client's now being answered; nothing when none waits or is accepted.
    std::optional<QueuedCall> TakeNext(const Ready& ready = {});
    // The answer to client's call taken last is done, and its reply weighed replied.
    void Finished(const QString& client, const CallWeight& replied, Clock::time_point now);
    // The call taken last of its client goes back, unanswered, to the head of its line, and
    // the client rejoins the turns behind everyone.
    void Return(QueuedCall call);
    bool Empty() const { return turns_.empty(); }
    // Whether the bounds of recent replies refuse calls; they do unless told otherwise.
    void CountRecentReplies(bool counted) { countRecent_ = counted; }
    // How many clients it keeps anything of: calls waiting or answered, or recent replies.
    size_t Clients() const { return clients_.size(); }
    // Every waiting call, in no particular order; the queue is empty afterwards.
    std::deque<QueuedCall> TakeAll();

private:
    struct Reply {
        Clock::time_point at;
        CallWeight weight;
    };
    struct Client {
        std::deque<QueuedCall> waiting;
        CallWeight waitingWeight;
        std::deque<Reply> recent;
        CallWeight recentWeight;
        bool answering = false;
    };

    QString Refusal(Client& client, const CallWeight& weight, Clock::time_point now);
    void ForgetOldReplies(Client& client, Clock::time_point now) const;
    void ForgetIfIdle(std::map<QString, Client>::iterator client);
    // Clients seen no more, most of them gone from the bus, once their replies are old.
    void ForgetQuietClients(Clock::time_point now);

    IntakeBounds bounds_;
    std::map<QString, Client> clients_;
    std::deque<QString> turns_; // clients with waiting calls and none being answered
    std::deque<std::pair<Clock::time_point, QString>> replied_; // every reply's time and client, oldest first
    uint64_t bytesOfAll_ = 0;
    uint64_t descriptorsOfAll_ = 0;
    bool countRecent_ = true;
};

} // namespace varnel::remoting
