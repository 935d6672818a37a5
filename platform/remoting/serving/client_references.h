#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace varnel::remoting {

// The references that clients hold on the exported objects, counted per object path and
// per client (its unique bus name). A client that leaves the bus, by exit or by crash,
// is announced by the bus and loses all of its references.
class ClientReferences : public QObject {
public:
    // gone(path) runs when a path's last reference has been dropped by a client leaving.
    ClientReferences(QDBusConnection connection, std::function<void(const QString&)> gone, QObject* parent);

    void Add(const QString& path, const QString& client);
    // false when the client held no reference there.
    bool Release(const QString& path, const QString& client);
    void DropPath(const QString& path);
    bool Held(const QString& path) const;
    // Runs noneHeld once, as soon as no client holds any reference (at once when none
    // does); a later call replaces an earlier one that has not run.
    void WhenNoneHeld(std::function<void()> noneHeld);

private:
    void AskWhetherStillThere(const QString& client);
    void ClientLeft(const QString& client);
    void NotifyIfNoneHeld();

    QDBusConnection connection_;
    QDBusServiceWatcher watcher_;
    std::function<void(const QString&)> gone_;
    std::function<void()> noneHeld_;
    std::map<QString, std::map<QString, uint32_t>> counts_; // path -> client -> count
};

} // namespace varnel::remoting
