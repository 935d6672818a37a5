#pragma once

#include "unread_replies.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <vector>

namespace varnel::remoting {

// Asks the bus daemon what it holds unread for clients (GetConnectionStats of its
// org.freedesktop.DBus.Debug.Stats: the OutgoingBytes and OutgoingFDs of the client's
// connection) and tells replies. A question goes out on the connection after the replies it
// covers, so the daemon has taken them when it answers. Nothing waits for an answer; they
// arrive on this object's thread. A daemon that refuses the question (another daemon, or a
// policy that hides its statistics) makes replies unavailable.
class ClientStatsPoller : public QObject {
public:
    // answered runs after each answer, or its absence, has been told to replies.
    ClientStatsPoller(QDBusConnection connection, UnreadReplies& replies, std::function<void()> answered);

    // From any thread: asks about each client, which replies has marked as asked.
    void Ask(std::vector<QString> clients);

private:
    void AskNow(const QString& client);
    void Take(const QString& client, const QDBusMessage& answer);

    QDBusConnection connection_;
    UnreadReplies& replies_;
    std::function<void()> answered_;
};

} // namespace varnel::remoting
