#include "stand_in_host.h"

#include "broker/class_registry.h"
#include "remoting/wire/error_replies.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QList>

namespace varnel::test {
namespace {

const QString kConnectionName = QStringLiteral("varnel-test-stand-in-host");
const QString kClassBusName = QStringLiteral("org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C");
constexpr char kMyImageClass[] = "{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}";
constexpr int kImageData = 0x68030000;

} // namespace

StandInHost::StandInHost(OnInvoke onInvoke)
    : onInvoke_(onInvoke),
      // By address: libdbus keeps the first session bus address it read, and a test may
      // start a bus of its own.
      connection_(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), kConnectionName))
{
    qDBusRegisterMetaType<QMap<QString, int>>();
    started_ = SUCCEEDED(RegisterProgID(u"Varnel.MyImage", *GUID::Parse(kMyImageClass))) &&
               connection_->registerVirtualObject(QStringLiteral("/org/varnel"), this, QDBusConnection::SubPath) &&
               connection_->registerService(kClassBusName);
}

StandInHost::~StandInHost() { LeaveTheBus(); }

void StandInHost::LeaveTheBus()
{
    // Our own holder must go as well, since disconnectFromBus drops only Qt's reference to the
    // named connection. A second call finds nothing left to drop.
    connection_.reset();
    QDBusConnection::disconnectFromBus(kConnectionName);
}

QString StandInHost::introspect(const QString&) const { return {}; }

bool StandInHost::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    if (member == QLatin1String("Lookup") || member == QLatin1String("LookupWithIds")) {
        // The client's next call is its first to the object: neither client asks for names.
        if (onInvoke_ == OnInvoke::Ended)
            QMetaObject::invokeMethod(this, &StandInHost::LeaveTheBus, Qt::QueuedConnection);
        QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusObjectPath("/org/varnel/objects/1")));
        if (member == QLatin1String("LookupWithIds"))
            reply << QVariant::fromValue(QMap<QString, int>{{QStringLiteral("ImageData"), kImageData}});
        return connection.send(reply);
    }
    if (member == QLatin1String("GetIDsOfNames"))
        return connection.send(message.createReply(QVariant::fromValue(QList<int>{kImageData})));
    if (member != QLatin1String("Invoke"))
        return connection.send(message.createReply());
    ++invokes_;
    if (onInvoke_ == OnInvoke::Refuse)
        return connection.send(remoting::ErrorReply(message, DISP_E_TYPEMISMATCH));
    if (onInvoke_ == OnInvoke::Hold)
        return true;
    // The bus answers the pending call for the host once it has gone.
    QMetaObject::invokeMethod(this, &StandInHost::LeaveTheBus, Qt::QueuedConnection);
    return true;
}

} // namespace varnel::test
