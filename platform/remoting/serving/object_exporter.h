#pragma once

#include "client_references.h"
#include "interface_description.h"

#include "broker/com_ptr.h"
#include "broker/event_reference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace varnel::remoting {

// The objects this process shows on the bus, each at its own numbered path below
// /org/varnel/objects, and the answers to the calls that arrive for them (call_intake.h).
//
// An object stays exported while it is registered or a client holds a reference. While
// any client holds one, the exporter holds one reference of its own, so the object lives
// exactly as long as its owner's references and its clients' references together. A call
// to a path that is no longer exported is answered with the disconnected error; one to a
// path that never was, with UnknownObject. The object's events go out as bus signals.
class ObjectExporter : public QObject {
public:
    // isRegistered tells whether the running-object table still has an entry for an identity.
    ObjectExporter(QDBusConnection connection, std::function<bool(IUnknown*)> isRegistered, QObject* parent);

    // The object's path, exporting it first when needed.
    QString Export(IUnknown* identity);
    // The object's last registration is gone: unexport it unless clients still hold it.
    void Forget(IUnknown* identity);
    // Cuts every client's references, releases what was held for them and unexports.
    void Disconnect(IUnknown* identity);
    // Takes a reference on the client's behalf; false when nothing is exported there.
    bool AddClientReference(const QString& path, const QString& client);
    ClientReferences& clientReferences() { return references_; }

    QString introspect(const QString& path) const;
    // The reply to a call for a path at or below the objects path.
    QDBusMessage Answer(const QDBusMessage& message);

private:
    struct Exported {
        IUnknown* identity = nullptr;
        std::optional<InterfaceDescription> description;
        ComPtr<IUnknown> heldForClients;
        std::unique_ptr<EventConnection> eventSignals;
    };

    std::map<QString, Exported>::iterator Find(IUnknown* identity);
    void ClientsGone(const QString& path);
    void Unexport(std::map<QString, Exported>::iterator entry);
    bool WasExported(const QString& path) const;
    QDBusMessage AnswerExported(const Exported& exported, const QDBusMessage& message);
    QDBusMessage AnswerRelease(const QDBusMessage& message);

    QDBusConnection connection_;
    std::function<bool(IUnknown*)> isRegistered_;
    ClientReferences references_;
    std::map<QString, Exported> exported_;
    uint64_t lastNumber_ = 0;
};

} // namespace varnel::remoting
