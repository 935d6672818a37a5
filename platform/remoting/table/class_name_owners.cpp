/*
 * Asks the bus daemon who owns a class's bus name or waits in its queue, blocking until the reply.
 */
#include "class_name_owners.h"

#include "remoting/connection/blocking_call.h"
#include "remoting/wire/names_and_paths.h"

#include <QDBusMessage>

namespace varnel::remoting {

QString ClassNameOwner(const QDBusConnection& connection, const CLSID& clsid)
{
    const QDBusMessage reply = CallAndWait(connection, BusDaemonCall(QStringLiteral("GetNameOwner"), {ClassBusName(clsid)}));
    // An unowned name comes back as an error reply, so the caller gets the same empty string as
    // when the question itself failed and cannot tell the two apart.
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
