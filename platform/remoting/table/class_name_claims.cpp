/*
 * Claims and releases a class's bus name without blocking the caller. Both calls take the same
 * path: the message goes out as an asynchronous call, and a watcher stays behind for the one task
 * of logging an error reply. The daemon sees claims and releases in the order they are made here,
 * provided they use the same connection.
 */
#include "class_name_claims.h"

#include "remoting/connection/blocking_call.h"
#include "remoting/wire/names_and_paths.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace varnel::remoting {
namespace {

// The bus daemon's RequestName flags. Without DO_NOT_QUEUE the replaced owner
// keeps its place in the queue.
constexpr uint32_t kAllowReplacement = 0x1;
// A name changes hands only if its owner allowed replacement and the newcomer asks to replace, so
// every claim passes both: 0x1 | 0x2 = 3.
constexpr uint32_t kReplaceExisting = 0x2;

void SendWithoutWaiting(const QDBusConnection& connection, const QDBusMessage& call, QObject* context)
{
    const QDBusPendingCall sent = connection.asyncCall(call, static_cast<int>(CallTimeout().count()));
    auto* answer = new QDBusPendingCallWatcher(sent, context);
    // The method and name are captured by value because call may be gone by the time the answer
    // arrives.
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, context,
                     [member = call.member(), name = call.arguments().value(0).toString()](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         const QDBusMessage reply = answered->reply();
                         if (reply.type() == QDBusMessage::ErrorMessage)
                             qWarning("varnel broker: %s %s failed: %s", qPrintable(member), qPrintable(name),
                                      qPrintable(reply.errorMessage()));
                     });
}

} // namespace

void ClaimClassName(const QDBusConnection& connection, const CLSID& clsid, QObject* context)
{
    SendWithoutWaiting(connection,
                       BusDaemonCall(QStringLiteral("RequestName"), {ClassBusName(clsid), kAllowReplacement | kReplaceExisting}),
                       context);
}

void ReleaseClassName(const QDBusConnection& connection, const CLSID& clsid, QObject* context)
{
    SendWithoutWaiting(connection, BusDaemonCall(QStringLiteral("ReleaseName"), {ClassBusName(clsid)}), context);
}

} // namespace varnel::remoting
