/*
 * Answers a bus client that asks for a running object by its class identifier. handleMessage picks
 * out the calls meant for this service and puts them through the IncomingCalls queue; Answer then
 * finds the newest local registration, has the exporter give it a path and books a reference for
 * the sender before the path is returned.
 */
#include "lookup_service.h"

#include "bus_names.h"
#include "error_replies.h"
#include "local_registrations.h"

#include <QDBusObjectPath>

namespace varnel::remoting {

LookupService::LookupService(ObjectExporter& exporter, IncomingCalls& calls, QObject* parent)
    : QDBusVirtualObject(parent), exporter_(exporter), calls_(calls)
{
}

QString LookupService::introspect(const QString&) const
{
    return QStringLiteral("  <interface name=\"%1\">\n"
                          "    <method name=\"Lookup\">\n"
                          "      <arg name=\"clsid\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n")
        .arg(kRunningObjectTableInterface);
}

bool LookupService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // D-Bus lets a caller leave the interface out; such a call is taken only when its member is
    // Lookup. Another member on our own interface is taken too, and Answer refuses it with
    // E_INVALIDARG.
    const bool ours = message.interface() == kRunningObjectTableInterface
                      || (message.interface().isEmpty() && message.member() == QLatin1String("Lookup"));
    if (!ours || message.path() != kRunningObjectTablePath)
        return false;
    calls_.Take(message, connection, [this](const QDBusMessage& call) { return Answer(call); });
    return true;
}

QDBusMessage LookupService::Answer(const QDBusMessage& message)
{
    // The signature is checked first because arguments().at(0) below needs an argument to be
    // there.
    if (message.member() != QLatin1String("Lookup") || message.signature() != QLatin1String("s"))
        return ErrorReply(message, E_INVALIDARG);
    const std::optional<GUID> clsid = GUID::Parse(message.arguments().at(0).toString().toStdString());
    if (!clsid)
        return ErrorReply(message, E_INVALIDARG);
    IUnknown* identity = Registrations().Newest(*clsid);
    if (!identity)
        return ErrorReply(message, MK_E_UNAVAILABLE);
    const QString path = exporter_.Export(identity);
    exporter_.AddClientReference(path, message.service());
    return message.createReply(QVariant::fromValue(QDBusObjectPath(path)));
}

} // namespace varnel::remoting
