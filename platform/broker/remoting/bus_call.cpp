/*
 * Builds and sends blocking D-Bus calls that share one process-wide timeout. CallAndWait reads the
 * timeout at each call, so a change affects the next call and not one already waiting.
 */
#include "bus_call.h"

#include <atomic>

namespace varnel::remoting {
namespace {

// Atomic, so one thread can change it while another starts a call.
std::atomic<int64_t> timeoutMs{30000};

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
    // A copy, because the auto-start flag is set on it and the caller's message is const.
    QDBusMessage message = call;
    // Nothing here is meant to start a program on demand.
    message.setAutoStartService(false);
    return connection.call(message, QDBus::Block, static_cast<int>(timeoutMs.load()));
}

std::optional<bool> NameHasOwner(const QDBusConnection& connection, const QString& name)
{
    const QDBusMessage reply = CallAndWait(connection, BusDaemonCall(QStringLiteral("NameHasOwner"), {name}));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    // value(0) yields an invalid QVariant when the reply has no arguments, which reads as false.
    return reply.arguments().value(0).toBool();
}

} // namespace varnel::remoting
