/*
 * Converts running object entries to and from the D-Bus form of a List reply. Encoding turns each
 * RunningObjectInfo into a wire::Entry and wraps the list in a QVariant; decoding checks the
 * signature, reads the list and parses each entry back. Both directions register the wire types
 * with QtDBus first, since it cannot marshal them before that.
 */
#include "list_reply.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QList>

#include <mutex>

namespace varnel::remoting::wire {

// The streaming operators below write and read these fields in this order, which gives (ossust):
// path o, progId s, clsid s, processId u, description s, registeredAt t. A change here must be
// made in both operators, kEntriesSignature and the introspection XML.
struct Entry {
    QDBusObjectPath path;
    QString progId;
    QString clsid;
    uint32_t processId = 0;
    QString description;
    quint64 registeredAt = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Entry& entry)
{
    argument.beginStructure();
    argument << entry.path << entry.progId << entry.clsid << entry.processId << entry.description
             << entry.registeredAt;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Entry& entry)
{
    argument.beginStructure();
    argument >> entry.path >> entry.progId >> entry.clsid >> entry.processId >> entry.description >>
        entry.registeredAt;
    argument.endStructure();
    return argument;
}

} // namespace varnel::remoting::wire

Q_DECLARE_METATYPE(varnel::remoting::wire::Entry)

namespace varnel::remoting {
namespace {

const QString kEntriesSignature = QStringLiteral("a(ossust)");

void RegisterEntryTypes()
{
    static std::once_flag once;
    // Encoding and decoding may each come first, and on different threads, so whichever does
    // registers the types for both.
    std::call_once(once, [] {
        qDBusRegisterMetaType<wire::Entry>();
        qDBusRegisterMetaType<QList<wire::Entry>>();
    });
}

wire::Entry ToWire(const RunningObjectInfo& entry)
{
    return {QDBusObjectPath(QString::fromStdString(entry.path)), QString::fromStdString(entry.progId),
            QString::fromStdString(entry.clsid.ToString()), entry.processId, QString::fromStdString(entry.description),
            entry.registeredAt};
}

// The owner is not part of the wire form and is supplied by the caller; an unparsable class
// identifier yields nothing.
std::optional<RunningObjectInfo> FromWire(const wire::Entry& entry, const QString& owner)
{
    const std::optional<CLSID> clsid = GUID::Parse(entry.clsid.toStdString());
    if (!clsid)
        return std::nullopt;
    return RunningObjectInfo{owner.toStdString(), entry.path.path().toStdString(), entry.progId.toStdString(),
                             *clsid, entry.processId, entry.registeredAt, entry.description.toStdString(), 0};
}

} // namespace

QVariant EncodeRunningEntries(const std::vector<RunningObjectInfo>& entries)
{
    RegisterEntryTypes();
    QList<wire::Entry> list;
    for (const RunningObjectInfo& entry : entries)
        list.push_back(ToWire(entry));
    return QVariant::fromValue(list);
}

std::optional<std::vector<RunningObjectInfo>> DecodeRunningEntries(const QDBusMessage& reply)
{
    RegisterEntryTypes();
    // The signature match also guarantees the single argument read below, and that the cast meets
    // the layout it expects.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != kEntriesSignature)
        return std::nullopt;
    const auto list = qdbus_cast<QList<wire::Entry>>(reply.arguments().at(0));
    std::vector<RunningObjectInfo> entries;
    for (const wire::Entry& received : list) {
        auto entry = FromWire(received, reply.service());
        // One bad entry rejects the whole reply, so a caller never gets a partial list; an empty
        // list is a valid result, distinct from nothing.
        if (!entry)
            return std::nullopt;
        entries.push_back(*std::move(entry));
    }
    return entries;
}

} // namespace varnel::remoting
