#include "reply_backlog.h"

#include <utility>

namespace varnel::remoting {

ReplyBacklog::ReplyBacklog(const QDBusConnection& connection, QThread& thread, std::function<void()> answered)
    : outgoing_(connection), poller_(std::make_unique<ClientStatsPoller>(connection, unread_, std::move(answered)))
{
    poller_->moveToThread(&thread);
}

ReplyBacklog::~ReplyBacklog() = default;

QString ReplyBacklog::Admit(const QString& client)
{
    UnreadReplies::Verdict verdict = unread_.Admit(client);
    poller_->Ask(std::move(verdict.toAsk));
    return verdict.refusal;
}

ReplyBacklog::Turn ReplyBacklog::TurnOf(const QString& client)
{
    return AskedAbout(unread_.Turn(client));
}

ReplyBacklog::Turn ReplyBacklog::ReplyTo(const QString& client, const CallWeight& weight)
{
    return AskedAbout(unread_.Reply(client, weight));
}

ReplyBacklog::Turn ReplyBacklog::AskedAbout(UnreadReplies::Verdict verdict)
{
    poller_->Ask(std::move(verdict.toAsk));
    return {verdict.wait, verdict.refusal};
}

void ReplyBacklog::Sent(const QString& client, const CallWeight& weight)
{
    poller_->Ask(unread_.Sent(client, weight).toAsk);
}

} // namespace varnel::remoting
