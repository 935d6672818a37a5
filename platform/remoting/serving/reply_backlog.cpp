#include "reply_backlog.h"

namespace varnel::remoting {

ReplyBacklog::ReplyBacklog(const QDBusConnection& connection, QThread& thread)
    : outgoing_(connection), poller_(std::make_unique<ClientStatsPoller>(connection, unread_))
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

bool ReplyBacklog::Full()
{
    if (outgoing_.Full())
        return true;
    UnreadReplies::Verdict verdict = unread_.AllClientsFull();
    poller_->Ask(std::move(verdict.toAsk));
    return !verdict.refusal.isEmpty();
}

void ReplyBacklog::Sent(const QString& client, const CallWeight& weight)
{
    poller_->Ask(unread_.Sent(client, weight).toAsk);
}

} // namespace varnel::remoting
