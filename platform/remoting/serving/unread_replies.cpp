#include "unread_replies.h"

#include <algorithm>
#include <utility>

namespace varnel::remoting {

CallWeight UnreadReplies::Client::Unread() const
{
    CallWeight unread = held;
    unread += inQuestion;
    unread += sinceAsked;
    return unread;
}

UnreadReplies::Verdict UnreadReplies::Admit(const QString& name)
{
    QMutexLocker lock(&mutex_);
    Verdict verdict;
    const auto client = clients_.find(name);
    if (available_ && client != clients_.end())
        AdmitByOwnBound(client, verdict);
    return verdict;
}

void UnreadReplies::AdmitByOwnBound(std::map<QString, Client>::iterator client, Verdict& verdict)
{
    verdict.refusal = RefusalOf(client->second);
    if (!verdict.refusal.isEmpty() && !client->second.asking)
        Ask(client, verdict);
}

UnreadReplies::Verdict UnreadReplies::Turn(const QString& name)
{
    QMutexLocker lock(&mutex_);
    Verdict verdict;
    const auto client = clients_.find(name);
    if (!available_ || client == clients_.end())
        return verdict;
    AdmitByOwnBound(client, verdict);
    if (client->second.needsRoom && verdict.refusal.isEmpty())
        TurnForRoom(client, verdict);
    if (!verdict.refusal.isEmpty() || verdict.wait)
        return verdict;
    const QString refusal = AllClientsRefusal(UnreadOfAll(), bounds_.bytesOfAll, bounds_.descriptorsOfAll);
    if (refusal.isEmpty()) {
        client->second.check = Check::None;
        return verdict;
    }
    Check(client, refusal, verdict);
    AskUnconfirmed(verdict);
    return verdict;
}

UnreadReplies::Verdict UnreadReplies::Reply(const QString& name, const CallWeight& weight)
{
    QMutexLocker lock(&mutex_);
    Verdict verdict;
    if (!available_ || (weight.descriptors == 0 && weight.bytes < bounds_.bytesOfReplyAlwaysSent) ||
        LastBoundRefusal(UnreadOfAll(), weight).isEmpty())
        return verdict;
    verdict.refusal = LastBoundRefusal({}, weight);
    if (!verdict.refusal.isEmpty())
        return verdict;
    clients_[name].needsRoom = weight;
    verdict.wait = true;
    // A round already out serves too: what was sent since it began counts as readable.
    if (roomRound_.empty())
        AskForRoom(verdict);
    return verdict;
}

void UnreadReplies::TurnForRoom(std::map<QString, Client>::iterator client, Verdict& verdict)
{
    Client& entry = client->second;
    verdict.wait = true;
    if (!roomRound_.empty())
        return;
    const CallWeight all = UnreadOfAll();
    const QString refusal = LastBoundRefusal(all, *entry.needsRoom);
    CallWeight unreadable = all;
    unreadable -= ReadableOfAll();
    if (refusal.isEmpty() || !LastBoundRefusal(unreadable, *entry.needsRoom).isEmpty()) {
        entry.needsRoom.reset();
        verdict.wait = false;
        verdict.refusal = refusal;
        return;
    }
    AskForRoom(verdict);
}

CallWeight UnreadReplies::ReadableOfAll() const
{
    CallWeight readable;
    for (const auto& [name, client] : clients_) {
        readable += client.reading ? client.held : CallWeight{};
        readable += client.inQuestion;
        readable += client.sinceAsked;
    }
    return readable;
}

void UnreadReplies::AskForRoom(Verdict& verdict)
{
    for (auto client = clients_.begin(); client != clients_.end(); ++client) {
        if (client->second.Unread() == CallWeight{})
            continue;
        if (client->second.asking)
            client->second.askAgain = true;
        else
            Ask(client, verdict);
        roomRound_.insert(client->first);
    }
}

void UnreadReplies::AnsweredForRoom(std::map<QString, Client>::iterator client, Verdict& verdict)
{
    if (!roomRound_.contains(client->first))
        return;
    if (!std::exchange(client->second.askAgain, false))
        roomRound_.erase(client->first);
    else if (!client->second.asking)
        Ask(client, verdict);
}

QString UnreadReplies::LastBoundRefusal(const CallWeight& unread, const CallWeight& weight) const
{
    if (unread.bytes + weight.bytes > bounds_.bytesOfAllAtMost)
        return QStringLiteral("too many bytes of replies unread by all clients (%1)").arg(bounds_.bytesOfAllAtMost);
    if (weight.descriptors > 0 && unread.descriptors + weight.descriptors > bounds_.descriptorsOfAllAtMost)
        return QStringLiteral("too many descriptors of replies unread by all clients (%1)")
            .arg(bounds_.descriptorsOfAllAtMost);
    return {};
}

void UnreadReplies::Check(std::map<QString, Client>::iterator client, const QString& refusal, Verdict& verdict)
{
    Client& entry = client->second;
    verdict.wait = true;
    if (entry.check == Check::Holding) {
        entry.check = Check::None;
        verdict.wait = false;
        verdict.refusal = refusal;
        return;
    }
    if (entry.check == Check::None) {
        entry.checkAnswered = false;
        // A question already out was asked before this turn came: its answer does not count.
        entry.check = Check::AskAgain;
    }
    if (!entry.asking) {
        entry.check = Check::Asked;
        Ask(client, verdict);
    }
}

void UnreadReplies::AskUnconfirmed(Verdict& verdict)
{
    for (auto client = clients_.begin(); client != clients_.end(); ++client)
        if (!client->second.asking && client->second.sinceAsked != CallWeight{})
            Ask(client, verdict);
}

void UnreadReplies::CheckAnswered(Client& client, const CallWeight& held)
{
    if (client.check != Check::Asked)
        return;
    // A client that read something since the check's last answer may be reading still;
    // one that read nothing between two answers holds what it holds.
    const bool reading = !client.checkAnswered || held.bytes < client.checkHeld.bytes ||
                         held.descriptors < client.checkHeld.descriptors;
    client.check = reading ? Check::AskAgain : Check::Holding;
    client.checkHeld = held;
    client.checkAnswered = true;
}

UnreadReplies::Verdict UnreadReplies::Sent(const QString& name, const CallWeight& weight)
{
    QMutexLocker lock(&mutex_);
    Verdict verdict;
    if (!available_ || (weight.bytes == 0 && weight.descriptors == 0))
        return verdict;
    const auto client = clients_.try_emplace(name).first;
    client->second.sinceAsked += CallWeight{weight.bytes, weight.descriptors, 0};
    if (WorthAsking(client->second))
        Ask(client, verdict);
    return verdict;
}

UnreadReplies::Verdict UnreadReplies::Answered(const QString& name, const CallWeight& held)
{
    QMutexLocker lock(&mutex_);
    Verdict verdict;
    const auto client = clients_.find(name);
    if (client == clients_.end())
        return verdict;
    Client& entry = client->second;
    // What the daemon holds may include messages of other senders; what was sent here
    // before the question is all of it that can count.
    CallWeight covered = entry.held;
    covered += entry.inQuestion;
    entry.held = {std::min(held.bytes, covered.bytes), std::min(held.descriptors, covered.descriptors), 0};
    entry.reading = entry.held.bytes < covered.bytes || entry.held.descriptors < covered.descriptors;
    entry.inQuestion = {};
    entry.asking = false;
    CheckAnswered(entry, entry.held);
    if (WorthAsking(entry))
        Ask(client, verdict);
    AnsweredForRoom(client, verdict);
    ForgetIfNothingUnread(client);
    return verdict;
}

void UnreadReplies::Unanswered(const QString& name)
{
    QMutexLocker lock(&mutex_);
    const auto client = clients_.find(name);
    if (client == clients_.end())
        return;
    client->second.held += std::exchange(client->second.inQuestion, {});
    client->second.asking = false;
    client->second.askAgain = false;
    roomRound_.erase(name);
}

void UnreadReplies::Gone(const QString& name)
{
    QMutexLocker lock(&mutex_);
    clients_.erase(name);
    roomRound_.erase(name);
}

void UnreadReplies::Unavailable()
{
    QMutexLocker lock(&mutex_);
    available_ = false;
    clients_.clear();
    roomRound_.clear();
}

bool UnreadReplies::available() const
{
    QMutexLocker lock(&mutex_);
    return available_;
}

CallWeight UnreadReplies::Unread(const QString& name) const
{
    QMutexLocker lock(&mutex_);
    const auto client = clients_.find(name);
    return client == clients_.end() ? CallWeight{} : client->second.Unread();
}

QString UnreadReplies::RefusalOf(const Client& client) const
{
    const CallWeight unread = client.Unread();
    if (unread.bytes >= bounds_.bytesPerClient)
        return QStringLiteral("too many bytes of replies unread by this client (%1)").arg(bounds_.bytesPerClient);
    if (unread.descriptors >= bounds_.descriptorsPerClient)
        return QStringLiteral("too many descriptors of replies unread by this client (%1)")
            .arg(bounds_.descriptorsPerClient);
    return {};
}

QString UnreadReplies::AllClientsRefusal(const CallWeight& all, uint64_t bytes, uint64_t descriptors)
{
    if (all.bytes >= bytes)
        return QStringLiteral("too many bytes of replies unread by all clients (%1)").arg(bytes);
    if (all.descriptors >= descriptors)
        return QStringLiteral("too many descriptors of replies unread by all clients (%1)").arg(descriptors);
    return {};
}

CallWeight UnreadReplies::UnreadOfAll() const
{
    CallWeight all;
    for (const auto& [name, client] : clients_)
        all += client.Unread();
    return all;
}

bool UnreadReplies::WorthAsking(const Client& client) const
{
    return !client.asking && (client.sinceAsked.bytes * bounds_.slicesPerBound >= bounds_.bytesPerClient ||
                              client.sinceAsked.descriptors * bounds_.slicesPerBound >= bounds_.descriptorsPerClient);
}

void UnreadReplies::Ask(std::map<QString, Client>::iterator client, Verdict& verdict)
{
    client->second.inQuestion += std::exchange(client->second.sinceAsked, {});
    client->second.asking = true;
    verdict.toAsk.push_back(client->first);
}

void UnreadReplies::ForgetIfNothingUnread(std::map<QString, Client>::iterator client)
{
    if (!client->second.asking && !client->second.needsRoom && client->second.Unread() == CallWeight{})
        clients_.erase(client);
}

} // namespace varnel::remoting
