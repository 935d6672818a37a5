#include "client_stats_poller.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <utility>

namespace varnel::remoting {
namespace {

const QString kStatsInterface = QStringLiteral("org.freedesktop.DBus.Debug.Stats");
const QString kNameHasNoOwner = QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
// Errors that say nothing of whether the daemon keeps statistics.
const QStringList kPassingErrors = {QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                    QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
                                    QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                    QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded")};
constexpr int kAnswerTimeoutMs = 10000;

} // namespace

ClientStatsPoller::ClientStatsPoller(QDBusConnection connection, UnreadReplies& replies,
                                     std::function<void()> answered)
    : connection_(std::move(connection)), replies_(replies), answered_(std::move(answered))
{
}

void ClientStatsPoller::Ask(std::vector<QString> clients)
{
    if (clients.empty())
        return;
    QMetaObject::invokeMethod(
        this, [this, clients = std::move(clients)] {
            for (const QString& client : clients)
                AskNow(client);
        },
        Qt::QueuedConnection);
}

void ClientStatsPoller::AskNow(const QString& client)
{
    QDBusMessage question = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"), kStatsInterface,
                                                           QStringLiteral("GetConnectionStats"));
    question << client;
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(question, kAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, client](QDBusPendingCallWatcher* done) {
        Take(client, done->reply());
        done->deleteLater();
        if (answered_)
            answered_();
    });
}

void ClientStatsPoller::Take(const QString& client, const QDBusMessage& answer)
{
    if (answer.type() == QDBusMessage::ReplyMessage) {
        const QVariantMap stats = qdbus_cast<QVariantMap>(answer.arguments().value(0));
        const CallWeight held{stats.value(QStringLiteral("OutgoingBytes")).toULongLong(),
                              stats.value(QStringLiteral("OutgoingFDs")).toULongLong(), 0};
        Ask(replies_.Answered(client, held).toAsk);
    } else if (answer.errorName() == kNameHasNoOwner) {
        replies_.Gone(client);
    } else if (kPassingErrors.contains(answer.errorName())) {
        replies_.Unanswered(client);
    } else {
        qWarning("varnel broker: the bus daemon does not say what clients leave unread (%s); recent replies count instead",
                 qPrintable(answer.errorName()));
        replies_.Unavailable();
    }
}

} // namespace varnel::remoting
