#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <chrono>
#include <optional>

namespace varnel::remoting {

// Every call this broker makes waits at most this long; one that runs out ends as
// RPC_E_TIMEOUT instead of hanging the caller. The default suits a user waiting on a
// window; tests shorten it.
std::chrono::milliseconds CallTimeout();
void SetCallTimeout(std::chrono::milliseconds timeout);

// A call to the bus daemon itself (org.freedesktop.DBus), for CallAndWait.
QDBusMessage BusDaemonCall(const QString& member, const QVariantList& arguments);

// Whether name has an owner on the bus now; nothing when the bus did not say.
std::optional<bool> NameHasOwner(const QDBusConnection& connection, const QString& name);

// Sends call and blocks until its reply arrives, without running this thread's events
// meanwhile: at most CallTimeout(), and no longer than the connection lasts (a Timeout or a
// Disconnected error reply then; see AwaitReply).
QDBusMessage CallAndWait(const QDBusConnection& connection, const QDBusMessage& call);
// The two halves of CallAndWait, for calls that go out together and are waited for in turn,
// each for at most CallTimeout() from the start of its wait.
QDBusPendingCall SendCall(const QDBusConnection& connection, const QDBusMessage& call);
QDBusMessage WaitForReply(const QDBusConnection& connection, const QDBusPendingCall& sent);

} // namespace varnel::remoting
