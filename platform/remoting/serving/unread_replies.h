#pragma once

#include "remoting/wire/call_weight.h"

#include <QMutex>
#include <QString>

#include <map>
#include <vector>

namespace varnel::remoting {

// How much of the replies sent to a client it may leave unread, and all clients together.
// The bus daemon keeps what a client does not read and counts it against this process: at
// 1 GB it stops reading this process, and every descriptor it keeps is one of its own
// (a desktop daemon has 1024).
struct UnreadBounds {
    // Two replies at the inline limit (32 MiB).
    uint64_t bytesPerClient = uint64_t{64} << 20;
    // The daemon holds at most 64 descriptors that one connection sent it (dbus 1.14's
    // default): once clients leave that many of this process's unread, it stops reading this
    // process. Sixteen reads in sealed memory each.
    uint64_t descriptorsPerClient = 16;
    // A quarter of what the daemon holds unread for this process before it stops reading it.
    uint64_t bytesOfAll = uint64_t{256} << 20;
    // Below those 64, with room for the descriptors of calls this process makes itself.
    uint64_t descriptorsOfAll = 48;
    // The daemon is asked what a client has left unread each time a quarter of its bound
    // was sent since it was last asked.
    uint64_t slicesPerBound = 4;
};

// The replies sent to each client (its unique bus name) and not shown read: a reply counts
// until the bus daemon, asked after it was sent, says it holds less for that client than
// was sent (what it holds is what the client has not read). A client past its bound is
// refused; all clients past theirs wait, since most of what they were sent may already be
// read and not yet asked about. A reply goes over a bound only by itself. Thread-safe.
class UnreadReplies {
public:
    explicit UnreadReplies(UnreadBounds bounds = {}) : bounds_(bounds) {}

    // What was decided, and the clients the daemon is to be asked about now: each is marked
    // as asked, so the question must go out after every reply counted so far.
    struct Verdict {
        QString refusal; // empty: the client may be answered
        std::vector<QString> toAsk;
    };

    // Whether client may be answered now; a refused client is asked about.
    Verdict Admit(const QString& client);
    // Whether all clients together have left too much unread, which holds every answer
    // until the daemon has said more; every client holding unread replies is asked about.
    Verdict AllClientsFull();
    // A reply of weight went to client; it may be time to ask about the client.
    Verdict Sent(const QString& client, const CallWeight& weight);
    // The daemon holds held for client, asked after what was counted when client was marked.
    Verdict Answered(const QString& client, const CallWeight& held);
    // The question about client went unanswered: what it covered stays counted.
    void Unanswered(const QString& client);
    // The client has gone from the bus, and the daemon holds nothing for it.
    void Gone(const QString& client);
    // The daemon does not say what it holds: nothing here refuses any more.
    void Unavailable();
    bool available() const;

    // What client has not been shown to have read.
    CallWeight Unread(const QString& client) const;

private:
    struct Client {
        CallWeight held;       // left unread when the daemon last answered
        CallWeight inQuestion; // sent between the two last questions
        CallWeight sinceAsked; // sent since the last question
        bool asking = false;
        CallWeight Unread() const;
    };

    QString RefusalOf(const Client& client) const;
    CallWeight UnreadOfAll() const;
    bool WorthAsking(const Client& client) const;
    // Marks client as asked and adds it to verdict.
    void Ask(std::map<QString, Client>::iterator client, Verdict& verdict);
    void ForgetIfNothingUnread(std::map<QString, Client>::iterator client);

    const UnreadBounds bounds_;
    mutable QMutex mutex_;
    std::map<QString, Client> clients_;
    bool available_ = true;
};

} // namespace varnel::remoting
