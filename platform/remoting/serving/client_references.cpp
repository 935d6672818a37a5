#include "client_references.h"

#include "remoting/connection/blocking_call.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <utility>

namespace varnel::remoting {

ClientReferences::ClientReferences(QDBusConnection connection, std::function<void(const QString&)> gone,
                                   QObject* parent)
    : QObject(parent),
      connection_(connection),
      gone_(std::move(gone))
{
    watcher_.setConnection(connection);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &ClientReferences::ClientLeft);
}

void ClientReferences::Add(const QString& path, const QString& client)
{
    ++counts_[path][client];
    if (watcher_.watchedServices().contains(client))
        return;
    watcher_.addWatchedService(client);
    AskWhetherStillThere(client);
}

void ClientReferences::AskWhetherStillThere(const QString& client)
{
    // A client that left before its watch was in place would never be announced. The bus
    // daemon answers behind every reply still queued for it, so nothing waits for it here.
    const QDBusPendingCall asked =
        connection_.asyncCall(BusDaemonCall(QStringLiteral("NameHasOwner"), {client}), int(CallTimeout().count()));
    auto* answer = new QDBusPendingCallWatcher(asked, this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, client](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusMessage reply = answered->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toBool())
            ClientLeft(client);
    });
}

bool ClientReferences::Release(const QString& path, const QString& client)
{
    const auto object = counts_.find(path);
    if (object == counts_.end())
        return false;
    const auto entry = object->second.find(client);
    if (entry == object->second.end())
        return false;
    if (--entry->second == 0)
        object->second.erase(entry);
    if (object->second.empty())
        counts_.erase(object);
    NotifyIfNoneHeld();
    return true;
}

void ClientReferences::DropPath(const QString& path)
{
    counts_.erase(path);
    NotifyIfNoneHeld();
}

bool ClientReferences::Held(const QString& path) const
{
    return counts_.count(path) != 0;
}

void ClientReferences::ClientLeft(const QString& client)
{
    watcher_.removeWatchedService(client);
    QStringList emptied;
    for (auto object = counts_.begin(); object != counts_.end();) {
        object->second.erase(client);
        if (object->second.empty()) {
            emptied << object->first;
            object = counts_.erase(object);
        } else {
            ++object;
        }
    }
    for (const QString& path : emptied)
        gone_(path);
    NotifyIfNoneHeld();
}

void ClientReferences::WhenNoneHeld(std::function<void()> noneHeld)
{
    noneHeld_ = std::move(noneHeld);
    NotifyIfNoneHeld();
}

void ClientReferences::NotifyIfNoneHeld()
{
    if (counts_.empty() && noneHeld_)
        std::exchange(noneHeld_, nullptr)();
}

} // namespace varnel::remoting
