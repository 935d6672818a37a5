#include "blocking_call.h"

#include "reply_wait.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace varnel::remoting {
namespace {

std::atomic<int64_t> timeoutMs{30000};

// libdbus gives up this much later than the wait does, so that the wait's own timeout is
// what a caller sees when the time runs out (see AwaitReply).
constexpr int64_t kLibdbusMargin = 1000;

} // namespace

std::chrono::milliseconds CallTimeout()
{
    return std::chrono::milliseconds(timeoutMs.load());
}

void SetCallTimeout(std::chrono::milliseconds timeout)
{
    timeoutMs.store(timeout.count());
}

QDBusMessage BusDaemonCall(const QString& member, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), member);
    call.setArguments(arguments);
    return call;
}

QDBusMessage CallAndWait(const QDBusConnection& connection, const QDBusMessage& call)
{
    return WaitForReply(connection, SendCall(connection, call));
}

QDBusPendingCall SendCall(const QDBusConnection& connection, const QDBusMessage& call)
{
    QDBusMessage message = call;
    // Nothing here is meant to start a program on demand.
    message.setAutoStartService(false);
    const auto libdbusTimeout = static_cast<int>(std::min<int64_t>(CallTimeout().count() + kLibdbusMargin, INT_MAX));
    return connection.asyncCall(message, libdbusTimeout);
}

QDBusMessage WaitForReply(const QDBusConnection& connection, const QDBusPendingCall& sent)
{
    return AwaitReply(connection, sent, CallTimeout());
}

std::optional<bool> NameHasOwner(const QDBusConnection& connection, const QString& name)
{
    const QDBusMessage reply = CallAndWait(connection, BusDaemonCall(QStringLiteral("NameHasOwner"), {name}));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments().value(0).toBool();
}

} // namespace varnel::remoting
