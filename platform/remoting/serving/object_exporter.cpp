#include "object_exporter.h"

#include "change_put.h"
#include "dispatch_stub.h"
#include "event_signals.h"
#include "method_table.h"
#include "remoting/wire/error_replies.h"
#include "remoting/wire/names_and_paths.h"

#include <QDBusError>

#include <utility>

namespace varnel::remoting {

ObjectExporter::ObjectExporter(QDBusConnection connection, std::function<bool(IUnknown*)> isRegistered,
                               QObject* parent)
    : QObject(parent),
      connection_(connection),
      isRegistered_(std::move(isRegistered)),
      references_(connection, [this](const QString& path) { ClientsGone(path); }, this)
{
}

QString ObjectExporter::Export(IUnknown* identity)
{
    if (const auto entry = Find(identity); entry != exported_.end())
        return entry->first;
    const QString path = ObjectPath(++lastNumber_);
    const auto dispatch = ComPtr<IUnknown>(identity).As<IDispatch>();
    auto description = DescribeInterface(dispatch.get());
    auto eventSignals = description ? ConnectEventSignals(identity, *description, connection_, path) : nullptr;
    exported_[path] = {identity, std::move(description), nullptr, std::move(eventSignals)};
    return path;
}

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
    references_.DropPath(entry->first);
    Unexport(entry);
}

bool ObjectExporter::AddClientReference(const QString& path, const QString& client)
{
    const auto entry = exported_.find(path);
    if (entry == exported_.end())
        return false;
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
    if (entry == exported_.end() || references_.Held(path))
        return;
    // Releasing may destroy the object, whose destructor revokes its registration and so
    // calls back into Forget: the tables are brought up to date first.
    const ComPtr<IUnknown> held = std::move(entry->second.heldForClients);
    if (!isRegistered_(entry->second.identity))
        exported_.erase(entry);
}

void ObjectExporter::Unexport(std::map<QString, Exported>::iterator entry)
{
    const ComPtr<IUnknown> held = std::move(entry->second.heldForClients);
    exported_.erase(entry);
}

bool ObjectExporter::WasExported(const QString& path) const
{
    bool number = false;
    const uint64_t value = path.section('/', -1).toULongLong(&number);
    return number && value >= 1 && value <= lastNumber_ && ObjectPath(value) == path;
}

QString ObjectExporter::introspect(const QString& path) const
{
    if (path == kObjectsPath) {
        QStringList children;
        for (const auto& [childPath, exported] : exported_)
            children.append(childPath.section('/', -1));
        return NodeIntrospection({}, children);
    }
    const auto entry = exported_.find(path);
    return entry == exported_.end() ? QString() : ObjectIntrospection(entry->second.description);
}

QDBusMessage ObjectExporter::Answer(const QDBusMessage& message)
{
    const QString path = message.path();
    const auto entry = exported_.find(path);
    if (entry != exported_.end())
        return AnswerExported(entry->second, message);
    if (WasExported(path))
        return ErrorReply(message, RPC_E_DISCONNECTED);
    const auto introspection = [this](const QDBusMessage& call) { return call.createReply(introspect(call.path())); };
    if (path == kObjectsPath)
        return AnswerWithMethod({{kIntrospectableInterface, QStringLiteral("Introspect"), {}, introspection}},
                                {kIntrospectableInterface, kPeerInterface}, message);
    return message.createErrorReply(QDBusError::UnknownObject, QStringLiteral("No object at '%1'").arg(path));
}

QDBusMessage ObjectExporter::AnswerExported(const Exported& exported, const QDBusMessage& message)
{
    // The call holds its own reference: the object may be disconnected or released while
    // its handler runs, and the path's entry may be gone afterwards.
    const auto object = ComPtr<IUnknown>(exported.identity).As<IDispatch>();
    if (!object)
        return ErrorReply(message, E_NOINTERFACE);
    const std::optional<InterfaceDescription> description = exported.description;
    IDispatch* target = object.get();
    std::vector<Method> methods{
        {kDispatchInterface, QStringLiteral("GetIDsOfNames"), QStringLiteral("as"),
         [target](const QDBusMessage& call) { return AnswerGetIDsOfNames(target, call); }},
        {kDispatchInterface, QStringLiteral("Invoke"), QStringLiteral("iqav"),
         [target](const QDBusMessage& call) { return AnswerInvoke(target, call); }},
        {kDispatchInterface, QStringLiteral("Release"), {}, [this](const QDBusMessage& call) { return AnswerRelease(call); }},
        {kDispatchInterface, QStringLiteral("PutChanges"), QStringLiteral("it(qa(iu)ay)"),
         [target](const QDBusMessage& call) { return AnswerPutChanges(target, call); }},
        {kIntrospectableInterface, QStringLiteral("Introspect"), {},
         [&description](const QDBusMessage& call) { return call.createReply(ObjectIntrospection(description)); }},
    };
    if (description) {
        const InterfaceDescription& own = *description;
        methods.push_back({kPropertiesInterface, QStringLiteral("Get"), QStringLiteral("ss"),
                           [target, &own](const QDBusMessage& call) { return AnswerGet(target, own, call); }});
        methods.push_back({kPropertiesInterface, QStringLiteral("Set"), QStringLiteral("ssv"),
                           [target, &own](const QDBusMessage& call) { return AnswerSet(target, own, call); }});
        methods.push_back({kPropertiesInterface, QStringLiteral("GetAll"), QStringLiteral("s"),
                           [target, &own](const QDBusMessage& call) { return AnswerGetAll(target, own, call); }});
    }
    return AnswerWithMethod(methods, ObjectInterfaces(description), message);
}

QDBusMessage ObjectExporter::AnswerRelease(const QDBusMessage& message)
{
    const QString path = message.path();
    if (!references_.Release(path, message.service()))
        return ErrorReply(message, MK_E_UNAVAILABLE);
    const QDBusMessage reply = message.createReply();
    ClientsGone(path);
    return reply;
}

} // namespace varnel::remoting
