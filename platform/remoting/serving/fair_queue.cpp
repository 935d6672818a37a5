/*
 * Queues calls per client and picks whose call is answered next, within bounds for each client and
 * for all together. A call enters through Offer and leaves through TakeNext; its client then gets
 * no further turn until Finished closes the call or Return puts it back. A client stands in turns_
 * once, while it has calls waiting and none being answered. The totals over all clients must
 * change in step with each client's waiting weight. Time comes in from the caller, and old replies
 * are dropped against it.
 */
#include "fair_queue.h"

#include <algorithm>
#include <utility>

namespace varnel::remoting {

QString FairQueue::Offer(QueuedCall call, Clock::time_point now)
{
    // This must come before the insertion below: the sweep erases idle clients, and could
    // otherwise remove the very entry that the iterator refers to.
    ForgetQuietClients(now);
    const auto [entry, added] = clients_.try_emplace(call.client);
    Client& client = entry->second;
    if (QString refusal = Refusal(client, call.weight, now); !refusal.isEmpty()) {
        ForgetIfIdle(entry);
        return refusal;
    }
    // A client with calls waiting already has its turn, and one being answered gets it back in
    // Finished; adding either here would give it two turns.
    if (client.waiting.empty() && !client.answering)
        turns_.push_back(call.client);
    client.waitingWeight += call.weight;
    bytesOfAll_ += call.weight.bytes;
    descriptorsOfAll_ += call.weight.descriptors;
    client.waiting.push_back(std::move(call));
    return {};
}

QString FairQueue::Check(const QString& name, const CallWeight& weight, Clock::time_point now)
{
    const auto [entry, added] = clients_.try_emplace(name);
    QString refusal = Refusal(entry->second, weight, now);
    ForgetIfIdle(entry);
    return refusal;
}

uint64_t FairQueue::BytesLeft(const QString& name) const
{
    const auto client = clients_.find(name);
    const uint64_t waiting = client == clients_.end() ? 0 : client->second.waitingWeight.bytes;
    // Return puts a call back without checking the bounds, so the waiting bytes can exceed the
    // bound; the comparison keeps the unsigned subtraction from wrapping round.
    return waiting < bounds_.bytesPerClient ? bounds_.bytesPerClient - waiting : 0;
}

QString FairQueue::Refusal(Client& client, const CallWeight& weight, Clock::time_point now)
{
    ForgetOldReplies(client, now);
    const QString window = QString::number(bounds_.recentWindow.count());
    if (client.waiting.size() >= bounds_.callsPerClient)
        return QStringLiteral("too many calls waiting from this client (%1)").arg(bounds_.callsPerClient);
    // Reaching the bound exactly is allowed: with the default of 64 MiB, a call of 32 MiB is
    // accepted on top of 32 MiB waiting, and one byte more is refused.
    if (client.waitingWeight.bytes + weight.bytes > bounds_.bytesPerClient)
        return QStringLiteral("too many bytes waiting from this client (%1)").arg(bounds_.bytesPerClient);
    if (client.waitingWeight.descriptors + weight.descriptors > bounds_.descriptorsPerClient)
        return QStringLiteral("too many descriptors waiting from this client (%1)").arg(bounds_.descriptorsPerClient);
    if (client.waitingWeight.sharedBytes + weight.sharedBytes > bounds_.sharedBytesPerClient)
        return QStringLiteral("too much shared memory waiting from this client (%1 bytes)")
            .arg(bounds_.sharedBytesPerClient);
    if (bytesOfAll_ + weight.bytes > bounds_.bytesOfAll)
        return QStringLiteral("too many bytes waiting from all clients (%1)").arg(bounds_.bytesOfAll);
    if (descriptorsOfAll_ + weight.descriptors > bounds_.descriptorsOfAll)
        return QStringLiteral("too many descriptors waiting from all clients (%1)").arg(bounds_.descriptorsOfAll);
    if (!countRecent_)
        return {};
    // The weight of a reply is not known before its call is answered, so only past replies count
    // here: a client just under the bound still gets its call queued.
    if (client.recentWeight.bytes >= bounds_.recentBytesPerClient)
        return QStringLiteral("too many bytes replied to this client in the last %1 s (%2)")
            .arg(window)
            .arg(bounds_.recentBytesPerClient);
    if (client.recentWeight.descriptors >= bounds_.recentDescriptorsPerClient)
        return QStringLiteral("too many descriptors replied to this client in the last %1 s (%2)")
            .arg(window)
            .arg(bounds_.recentDescriptorsPerClient);
    return {};
}

std::optional<QueuedCall> FairQueue::TakeNext(const Ready& ready)
{
    const auto turn =
        ready ? std::find_if(turns_.begin(), turns_.end(), ready) : turns_.begin();
    if (turn == turns_.end())
        return std::nullopt;
    Client& client = clients_.at(*turn);
    // The client leaves the turns even when more of its calls wait. That keeps its calls one at a
    // time and in order until Finished or Return adds it again.
    turns_.erase(turn);
    QueuedCall next = std::move(client.waiting.front());
    client.waiting.pop_front();
    client.waitingWeight -= next.weight;
    bytesOfAll_ -= next.weight.bytes;
    descriptorsOfAll_ -= next.weight.descriptors;
    client.answering = true;
    return next;
}

void FairQueue::Finished(const QString& name, const CallWeight& replied, Clock::time_point now)
{
    const auto entry = clients_.find(name);
    // TakeAll may have dropped the client while its call was being answered; there is then nothing
    // left to account for.
    if (entry == clients_.end())
        return;
    Client& client = entry->second;
    client.answering = false;
    client.recent.push_back({now, replied});
    client.recentWeight += replied;
    replied_.emplace_back(now, name);
    ForgetOldReplies(client, now);
    if (!client.waiting.empty())
        turns_.push_back(name);
    ForgetIfIdle(entry);
}

void FairQueue::Return(QueuedCall call)
{
    // Indexing creates the client again if TakeAll dropped it meanwhile. The call was accepted
    // once already, so it is not held against the bounds a second time.
    Client& client = clients_[call.client];
    client.answering = false;
    client.waitingWeight += call.weight;
    bytesOfAll_ += call.weight.bytes;
    descriptorsOfAll_ += call.weight.descriptors;
    turns_.push_back(call.client);
    client.waiting.push_front(std::move(call));
}

std::deque<QueuedCall> FairQueue::TakeAll()
{
    std::deque<QueuedCall> all;
    for (auto& [name, client] : clients_)
        for (QueuedCall& call : client.waiting)
            all.push_back(std::move(call));
    clients_.clear();
    turns_.clear();
    replied_.clear();
    bytesOfAll_ = 0;
    descriptorsOfAll_ = 0;
    return all;
}

void FairQueue::ForgetOldReplies(Client& client, Clock::time_point now) const
{
    while (!client.recent.empty() && now - client.recent.front().at >= bounds_.recentWindow) {
        client.recentWeight -= client.recent.front().weight;
        client.recent.pop_front();
    }
}

void FairQueue::ForgetQuietClients(Clock::time_point now)
{
    // Replies are stored in the order they finished, so the loop can stop at the first recent one.
    // With the default window, a reply finished at 5 s is dropped from 15 s on.
    while (!replied_.empty() && now - replied_.front().first >= bounds_.recentWindow) {
        const auto entry = clients_.find(replied_.front().second);
        replied_.pop_front();
        if (entry == clients_.end())
            continue;
        ForgetOldReplies(entry->second, now);
        ForgetIfIdle(entry);
    }
}

void FairQueue::ForgetIfIdle(std::map<QString, Client>::iterator entry)
{
    const Client& client = entry->second;
    // A client being answered is kept even with nothing waiting, since Finished must find it to
    // record the reply.
    if (client.waiting.empty() && client.recent.empty() && !client.answering)
        clients_.erase(entry);
}

} // namespace varnel::remoting
