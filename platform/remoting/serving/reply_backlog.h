#pragma once

#include "client_stats_poller.h"
#include "outgoing_queue.h"
#include "unread_replies.h"
#include "remoting/wire/call_weight.h"

#include <QDBusConnection>
#include <QString>
#include <QThread>

#include <memory>

namespace varnel::remoting {

// What this process's replies on one connection hold up outside it: those that each client
// has not read (the bus daemon keeps them, and is asked), and those the daemon has not yet
// taken (libdbus keeps them). Thread-safe.
class ReplyBacklog {
public:
    // Answers from the daemon arrive on thread.
    ReplyBacklog(const QDBusConnection& connection, QThread& thread);
    // Once thread has ended.
    ~ReplyBacklog();

    // Empty when client may be answered now, else the bound that refuses it.
    QString Admit(const QString& client);
    // A reply of weight has gone to client.
    void Sent(const QString& client, const CallWeight& weight);
    // No answer should be made until the daemon has taken more of the replies sent, or said
    // that all clients together have read more of them.
    bool Full();
    // False once the daemon has refused to say what clients leave unread.
    bool CountsUnread() const { return unread_.available(); }

private:
    UnreadReplies unread_;
    OutgoingQueue outgoing_;
    std::unique_ptr<ClientStatsPoller> poller_;
};

} // namespace varnel::remoting
