#pragma once

#include "incoming_calls.h"

#include "broker/guid.h"
#include "broker/unknown.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace varnel::remoting {

class ObjectExporter;
class LookupService;

// This process on the session bus: its exported objects, its lookup service and the
// class names it owns. It lives with the application object and runs on its thread.
class BusEndpoint : public QObject {
public:
    // The endpoint, made on first use; null without an application or a session bus, in
    // which case the running-object table serves this process only.
    static BusEndpoint* Get();
    ~BusEndpoint() override;

    // A registration was added: export the object and claim its class name again.
    void Publish(IUnknown* identity, const CLSID& clsid);
    // A registration was removed: let go of what no remaining entry needs.
    void Withdraw(IUnknown* identity, const CLSID& clsid);
    void Disconnect(IUnknown* identity);
    // See WhenNoRemoteClientHolds.
    void WhenNoClientHolds(std::function<void()> done);

    // A proxy for the newest object of the class when another process has it; S_FALSE
    // when this process has the newest or nobody does, MK_E_UNAVAILABLE or the call's
    // failure otherwise.
    HRESULT FindRemote(const CLSID& clsid, IUnknown** object);

private:
    BusEndpoint(QDBusConnection connection, QObject* parent);
    HRESULT Lookup(const QString& owner, const CLSID& clsid, IUnknown** object);

    QDBusConnection connection_;
    IncomingCalls calls_;
    ObjectExporter* exporter_ = nullptr;
    LookupService* lookup_ = nullptr;
};

} // namespace varnel::remoting
