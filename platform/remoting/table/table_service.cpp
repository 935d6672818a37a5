/*
 * Answers the running object table's D-Bus calls: finding an object by class, listing the entries,
 * and fetching one by path. Answer routes each message to a handler by interface, method and
 * signature. The handlers find the object in the local registrations, and those that give one to a
 * client go through HandOut, which exports it and counts a reference for the caller. List only
 * reports paths, so a client that wants a listed object follows up with GetObject.
 */
#include "table_service.h"

#include "list_reply.h"
#include "broker/local_registrations.h"
#include "remoting/serving/interface_description.h"
#include "remoting/serving/method_table.h"
#include "remoting/wire/error_replies.h"
#include "remoting/wire/names_and_paths.h"

#include "broker/class_registry.h"
#include "broker/com_ptr.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace varnel::remoting {

LookupService::LookupService(ObjectExporter& exporter, QObject* parent) : QObject(parent), exporter_(exporter)
{
    // LookupWithIds answers a{si}.
    qDBusRegisterMetaType<QMap<QString, int>>();
}

QString RunningObjectTableInterfaceXml()
{
    // Written by hand, so the argument types must stay in step with the signatures in Answer, the
    // replies of the handlers, and the entry layout in list_reply.cpp.
    return QStringLiteral("  <interface name=\"%1\">\n"
                          "    <method name=\"Lookup\">\n"
                          "      <arg name=\"class\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"LookupWithIds\">\n"
                          "      <arg name=\"class\" type=\"s\" direction=\"in\"/>\n"
                          "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
                          "      <arg name=\"dispids\" type=\"a{si}\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"List\">\n"
                          "      <arg name=\"entries\" type=\"a(ossust)\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "    <method name=\"GetObject\">\n"
                          "      <arg name=\"path\" type=\"o\" direction=\"in\"/>\n"
                          "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
                          "    </method>\n"
                          "  </interface>\n")
        .arg(kRunningObjectTableInterface);
}

QString LookupService::introspect() const { return NodeIntrospection(RunningObjectTableInterfaceXml(), {}); }

QDBusMessage LookupService::Answer(const QDBusMessage& message)
{
    const auto introspection = [this](const QDBusMessage& call) { return call.createReply(introspect()); };
    const auto lookup = [this](const QDBusMessage& call) { return AnswerLookup(call, false); };
    const auto lookupWithIds = [this](const QDBusMessage& call) { return AnswerLookup(call, true); };
    const auto list = [this](const QDBusMessage& call) { return AnswerList(call); };
    const auto getObject = [this](const QDBusMessage& call) { return AnswerGetObject(call); };
    // The Lookup and GetObject handlers read argument 0 without checking that it exists; they rely
    // on the signature given here having been matched first.
    return AnswerWithMethod({{kRunningObjectTableInterface, QStringLiteral("Lookup"), QStringLiteral("s"), lookup},
                             {kRunningObjectTableInterface, QStringLiteral("LookupWithIds"), QStringLiteral("s"),
                              lookupWithIds},
                             {kRunningObjectTableInterface, QStringLiteral("List"), {}, list},
                             {kRunningObjectTableInterface, QStringLiteral("GetObject"), QStringLiteral("o"), getObject},
                             {kIntrospectableInterface, QStringLiteral("Introspect"), {}, introspection}},
                            {kRunningObjectTableInterface, kIntrospectableInterface, kPeerInterface}, message);
}

// Accepts a class identifier or a programmatic identifier, and answers with the newest
// registration of that class. Both lookup methods share it; withIds only adds a second value to a
// successful reply.
QDBusMessage LookupService::AnswerLookup(const QDBusMessage& message, bool withIds)
{
    const QString name = message.arguments().at(0).toString();
    std::optional<GUID> clsid = GUID::Parse(name.toStdString());
    // A leading brace marks a class identifier, so a malformed one such as "{12" is not tried as a
    // programmatic identifier and ends in E_INVALIDARG. Text without the brace that does not parse
    // is looked up, and a failure there returns the lookup's own HRESULT.
    if (!clsid && !name.startsWith('{')) {
        CLSID registered;
        const std::u16string identifier = name.toStdU16String();
        if (const HRESULT hr = CLSIDFromProgID(identifier.c_str(), &registered); FAILED(hr))
            return ErrorReply(message, hr);
        clsid = registered;
    }
    if (!clsid)
        return ErrorReply(message, E_INVALIDARG);
    IUnknown* identity = Registrations().Newest(*clsid);
    QDBusMessage reply = HandOut(identity, message);
    // HandOut answers a null identity with an error, so past this check there is an object to
    // query. The ids are appended after the path because the interface declares object first, then
    // dispids.
    if (withIds && reply.type() == QDBusMessage::ReplyMessage)
        reply << QVariant::fromValue(MemberIds(ComPtr<IUnknown>(identity).As<IDispatch>().get()));
    return reply;
}

QDBusMessage LookupService::AnswerList(const QDBusMessage& message)
{
    return message.createReply(EncodeRunningEntries(Entries()));
}

// Paths are not stored with the registrations, so the entries are built anew and compared; the
// first match leads through its cookie to the object. A registration that Find no longer knows
// gives the same MK_E_UNAVAILABLE as an unknown path, provided Find returns null for it.
QDBusMessage LookupService::AnswerGetObject(const QDBusMessage& message)
{
    const std::string path = message.arguments().at(0).value<QDBusObjectPath>().path().toStdString();
    for (const RunningObjectInfo& entry : Entries())
        if (entry.path == path)
            return HandOut(Registrations().Find(entry.cookie), message);
    return ErrorReply(message, MK_E_UNAVAILABLE);
}

QDBusMessage LookupService::HandOut(IUnknown* identity, const QDBusMessage& message)
{
    if (!identity)
        return ErrorReply(message, MK_E_UNAVAILABLE);
    const QString path = exporter_.Export(identity);
    // The reference is counted under the caller's bus name before the reply is built, so the
    // client does not learn the path ahead of being recorded as a holder.
    exporter_.AddClientReference(path, message.service());
    return message.createReply(QVariant::fromValue(QDBusObjectPath(path)));
}

// Takes each path from the exporter, the same source HandOut uses, which is what lets GetObject
// recognise a path that List gave. No client reference is added here.
std::vector<RunningObjectInfo> LookupService::Entries()
{
    return Registrations().List([this](IUnknown* identity) { return exporter_.Export(identity).toStdString(); });
}

} // namespace varnel::remoting
