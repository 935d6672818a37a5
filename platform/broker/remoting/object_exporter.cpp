/*
 * Publishes objects of this process under bus paths and keeps them alive while clients refer to
 * them. Export files an object by its identity without owning it; the first client reference adds
 * a strong one, which ClientsGone drops when no client holds the path any more. An entry leaves
 * the table once the object has neither a registration nor clients, or at once through Disconnect.
 * Incoming calls go through the call queue to Answer, which sends them on to the dispatch,
 * properties or release code.
 */
#include "object_exporter.h"

#include "bus_names.h"
#include "dispatch_stub.h"
#include "error_replies.h"

#include <QDBusError>

namespace varnel::remoting {

ObjectExporter::ObjectExporter(QDBusConnection connection, std::function<bool(IUnknown*)> isRegistered,
                               IncomingCalls& calls, QObject* parent)
    : QDBusVirtualObject(parent),
      isRegistered_(std::move(isRegistered)),
      calls_(calls),
      references_(connection, [this](const QString& path) { ClientsGone(path); }, this)
{
}

QString ObjectExporter::Export(IUnknown* identity)
{
    // An identity already in the table gets its existing path back, so clients that look up the
    // same object share one entry.
    if (const auto entry = Find(identity); entry != exported_.end())
        return entry->first;
    const QString path = ObjectPath(++lastNumber_);
    const auto dispatch = ComPtr<IUnknown>(identity).As<IDispatch>(IID_IDispatch);
    // An object without IDispatch is filed all the same: its description stays empty, and Answer
    // replies E_NOINTERFACE to its dispatch and property calls.
    exported_[path] = {identity, DescribeInterface(dispatch.get()), nullptr};
    return path;
}

// An object that clients still hold keeps its entry here; ClientsGone removes it later, when it
// finds the object no longer registered.
void ObjectExporter::Forget(IUnknown* identity)
{
    const auto entry = Find(identity);
    if (entry != exported_.end() && !references_.Held(entry->first))
        Unexport(entry);
}

void ObjectExporter::Disconnect(IUnknown* identity)
{
    const auto entry = Find(identity);
    if (entry == exported_.end())
        return;
    // The references go first, while entry->first still names the path; Unexport erases the entry
    // and its key with it.
    references_.DropPath(entry->first);
    Unexport(entry);
}

bool ObjectExporter::AddClientReference(const QString& path, const QString& client)
{
    const auto entry = exported_.find(path);
    if (entry == exported_.end())
        return false;
    // One strong reference stands for all the clients together, so a second client adds only to
    // references_.
    if (!entry->second.heldForClients)
        entry->second.heldForClients = ComPtr<IUnknown>(entry->second.identity);
    references_.Add(path, client);
    return true;
}

std::map<QString, ObjectExporter::Exported>::iterator ObjectExporter::Find(IUnknown* identity)
{
    for (auto entry = exported_.begin(); entry != exported_.end(); ++entry)
        if (entry->second.identity == identity)
            return entry;
    return exported_.end();
}

void ObjectExporter::ClientsGone(const QString& path)
{
    const auto entry = exported_.find(path);
    // AnswerRelease comes here after each successful release, so the object must be kept while
    // another client still refers to the path.
    if (entry == exported_.end() || references_.Held(path))
        return;
    // Releasing may destroy the object, whose destructor revokes its registration and so
    // calls back into Forget: the tables are brought up to date first.
    const ComPtr<IUnknown> held = std::move(entry->second.heldForClients);
    if (!isRegistered_(entry->second.identity))
        exported_.erase(entry);
}

// held outlives the erase and is let go on return, so a destructor that calls back into Forget
// finds no entry and does nothing.
void ObjectExporter::Unexport(std::map<QString, Exported>::iterator entry)
{
    const ComPtr<IUnknown> held = std::move(entry->second.heldForClients);
    exported_.erase(entry);
}

QString ObjectExporter::introspect(const QString& path) const
{
    if (path == kObjectsPath) {
        QString children;
        for (const auto& [childPath, exported] : exported_)
            children += QStringLiteral("  <node name=\"%1\"/>\n").arg(childPath.section('/', -1));
        return children;
    }
    const auto entry = exported_.find(path);
    return entry == exported_.end() ? QString() : IntrospectionXml(entry->second.description);
}

bool ObjectExporter::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Introspection is answered by QtDBus around introspect().
    if (message.interface() == kIntrospectableInterface || message.member() == QLatin1String("Introspect"))
        return false;
    if (message.path() == kObjectsPath)
        return false;
    calls_.Take(message, connection, [this](const QDBusMessage& call) { return Answer(call); });
    return true;
}

QDBusMessage ObjectExporter::Answer(const QDBusMessage& message)
{
    const QString path = message.path();
    const auto entry = exported_.find(path);
    if (entry == exported_.end())
        return ErrorReply(message, RPC_E_DISCONNECTED);
    const QString interfaceName = message.interface();
    const QString member = message.member();
    // A property call may come without an interface, as D-Bus allows, and is then known by its
    // member name alone; any other call without one goes on as a Dispatch call.
    const bool properties = interfaceName == kPropertiesInterface
                            || (interfaceName.isEmpty() && (member == "Get" || member == "Set" || member == "GetAll"));
    if (!properties && !interfaceName.isEmpty() && interfaceName != kDispatchInterface)
        return message.createErrorReply(QDBusError::UnknownInterface,
                                        QStringLiteral("No interface '%1' at '%2'").arg(interfaceName, path));
    if (!properties && member == QLatin1String("Release"))
        return AnswerRelease(path, message);

    // The call holds its own reference: the object may be disconnected or released while
    // its handler runs, and the path's entry may be gone afterwards.
    const auto object = ComPtr<IUnknown>(entry->second.identity).As<IDispatch>(IID_IDispatch);
    const std::optional<InterfaceDescription> description = entry->second.description;
    if (!object)
        return ErrorReply(message, E_NOINTERFACE);
    if (!properties)
        return AnswerDispatchCall(object.get(), message);
    if (!description)
        return message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("The object has no type information"));
    return AnswerPropertiesCall(object.get(), *description, message);
}

QDBusMessage ObjectExporter::AnswerRelease(const QString& path, const QDBusMessage& message)
{
    if (!message.signature().isEmpty())
        return ErrorReply(message, E_INVALIDARG);
    if (!references_.Release(path, message.service()))
        return ErrorReply(message, MK_E_UNAVAILABLE);
    const QDBusMessage reply = message.createReply();
    ClientsGone(path);
    return reply;
}

} // namespace varnel::remoting
