#pragma once

#include "client_stats_poller.h"
#include "outgoing_queue.h"
#include "unread_replies.h"
#include "remoting/wire/call_weight.h"

#include <QDBusConnection>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace varnel::remoting {

// What this process's replies on one connection hold up outside it: those that each client
// has not read (the bus daemon keeps them, and is asked), and those the daemon has not yet
// taken (libdbus keeps them). Thread-safe.
class ReplyBacklog {
public:
    // Answers from the daemon arrive on thread, and each calls answered after it is taken.
    ReplyBacklog(const QDBusConnection& connection, QThread& thread, std::function<void()> answered);
    // Once thread has ended.
    ~ReplyBacklog();

    // Empty when client's own bounds admit a call now, else the bound that refuses it.
    QString Admit(const QString& client);
    // Whether client's call, whose turn has come, waits for an answer of the daemon, and
    // else the bound that refuses it, if any.
    struct Turn {
        bool wait = false;
        QString refusal;
    };
    Turn TurnOf(const QString& client);
    // Whether a reply of weight to client may go now: else its call waits to be answered
    // anew, or is refused with the bound that the reply could never go within.
    Turn ReplyTo(const QString& client, const CallWeight& weight);
    // A reply of weight has gone to client.
    void Sent(const QString& client, const CallWeight& weight);
    // No answer should be made until the daemon has taken more of the replies sent.
    bool OutgoingFull() const { return outgoing_.Full(); }
    // False once the daemon has refused to say what clients leave unread.
    bool CountsUnread() const { return unread_.available(); }

private:
    // Asks the daemon what verdict names, and says the rest.
    Turn AskedAbout(UnreadReplies::Verdict verdict);

    UnreadReplies unread_;
    OutgoingQueue outgoing_;
    std::unique_ptr<ClientStatsPoller> poller_;
};

} // namespace varnel::remoting
