#pragma once

#include "broker/guid.h"
#include "broker/unknown.h"
#include "remoting/running_object_table.h"

#include "remoting/table/host_survey.h"
#include "remoting/table/started_by_host.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

namespace varnel::remoting {

class CallIntake;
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

    // For BusRenewal, once the connection is lost. EndAfterBusLost ends the endpoint and with it
    // whatever clients held, since they went with the bus; a wait of WhenNoClientHolds that
    // had not run runs now. Renew makes the endpoint anew on a fresh connection and
    // publishes every registration of this process on it; null when it cannot.
    static void EndAfterBusLost();
    static BusEndpoint* Renew(const QDBusConnection& connection);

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

    // The entries of every process that holds the class's bus name, this one's included,
    // in no particular order, and those that did not answer in time; with a processId, of
    // those processes only that may be it (the caller keeps that one's entries).
    HostListing Gather(const CLSID& clsid, std::optional<uint32_t> processId);
    // A proxy for the object of an entry of another process; S_FALSE for an entry of this
    // one, MK_E_UNAVAILABLE or the call's failure otherwise.
    HRESULT FindRemoteEntry(const RunningObjectInfo& entry, IUnknown** object);

private:
    BusEndpoint(QDBusConnection connection, QObject* parent);
    static BusEndpoint* Make(QDBusConnection connection);
    // Where a lookup by class goes: to the class's name, bound to whoever answers, from a
    // process that never claimed that name; one that did may own it still, and asks the
    // daemon first (QtDBus answers a call to a name it believes its own without the bus, and
    // believes so until it has handled the daemon's NameLost). "" when this process owns it
    // or nobody does.
    QString LookupDestination(const CLSID& clsid) const;
    HRESULT Lookup(const QString& owner, const CLSID& clsid, IUnknown** object);
    // The lookup of a process that a host started: that host's newest object, or
    // MK_E_UNAVAILABLE when it has gone.
    HRESULT FindAtHost(const StartingHost& host, const CLSID& clsid, IUnknown** object);
    // Calls a running-object table and makes a proxy for the path it answers, with the
    // DISPIDs it shipped.
    HRESULT Bind(const QDBusMessage& call, IUnknown** object);
    QDBusMessage TableCall(const QString& owner, const QString& member) const;

    QDBusConnection connection_;
    CallIntake* intake_ = nullptr;
    ObjectExporter* exporter_ = nullptr;
    LookupService* lookup_ = nullptr;
    std::shared_ptr<std::function<void()>> noClientWait_; // shared with the client references
    QSet<QString> claimedClassNames_; // on this connection, released since or not
};

} // namespace varnel::remoting
