#include "class_names.h"

#include "bus_call.h"
#include "bus_names.h"

#include <QDBusMessage>

namespace varnel::remoting {

QString ClassNameOwner(const QDBusConnection& connection, const CLSID& clsid)
{
    const QDBusMessage reply = CallAndWait(connection, BusDaemonCall(QStringLiteral("GetNameOwner"), {ClassBusName(clsid)}));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toString();
}

QStringList ClassNameHolders(const QDBusConnection& connection, const CLSID& clsid)
{
    const QDBusMessage reply =
        CallAndWait(connection, BusDaemonCall(QStringLiteral("ListQueuedOwners"), {ClassBusName(clsid)}));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toStringList();
}

} // namespace varnel::remoting
