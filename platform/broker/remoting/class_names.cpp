/*
 * Changes and queries the ownership of class names with one bus daemon call per function; the
 * queue of owners lives in the daemon, so no state is held here.
 */
#include "class_names.h"

#include "bus_call.h"
#include "bus_names.h"

#include <QDBusMessage>

namespace varnel::remoting {
namespace {

// The bus daemon's RequestName flags. Without DO_NOT_QUEUE the replaced owner
// keeps its place in the queue.
constexpr uint32_t kAllowReplacement = 0x1;
// Takes effect only against an owner that set kAllowReplacement, which is why a claim passes both
// flags, 0x1 | 0x2 = 0x3.
constexpr uint32_t kReplaceExisting = 0x2;

} // namespace

void ClaimClassName(const QDBusConnection& connection, const CLSID& clsid)
{
    CallAndWait(connection, BusDaemonCall(QStringLiteral("RequestName"),
                                    {ClassBusName(clsid), kAllowReplacement | kReplaceExisting}));
}

void ReleaseClassName(const QDBusConnection& connection, const CLSID& clsid)
{
    CallAndWait(connection, BusDaemonCall(QStringLiteral("ReleaseName"), {ClassBusName(clsid)}));
}

QString ClassNameOwner(const QDBusConnection& connection, const CLSID& clsid)
{
    const QDBusMessage reply = CallAndWait(connection, BusDaemonCall(QStringLiteral("GetNameOwner"), {ClassBusName(clsid)}));
    // The daemon answers with an error when the name has no owner, so that case and a failed call
    // both give an empty string.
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
