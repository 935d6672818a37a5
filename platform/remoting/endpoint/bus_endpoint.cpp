#include "bus_endpoint.h"

#include "bus_renewal.h"
#include "broker/local_registrations.h"
#include "remoting/connection/blocking_call.h"
#include "remoting/connection/verified_descriptors.h"
#include "remoting/proxy/dispatch_proxy.h"
#include "remoting/serving/call_intake.h"
#include "remoting/serving/object_exporter.h"
#include "remoting/table/class_name_claims.h"
#include "remoting/table/class_name_owners.h"
#include "remoting/table/table_service.h"
#include "remoting/wire/error_replies.h"
#include "remoting/wire/names_and_paths.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QPointer>

#include <utility>

namespace varnel::remoting {
namespace {

// A class name may change hands between asking for its owner and asking that owner.
constexpr int kLookupAttempts = 3;

QPointer<BusEndpoint>& Current()
{
    static QPointer<BusEndpoint> endpoint;
    return endpoint;
}

} // namespace

BusEndpoint* BusEndpoint::Get()
{
    if (Current())
        return Current();
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return nullptr;
    // While no bus answers, the running-object table serves this process only; the
    // renewal publishes its registrations once one does.
    if (!BusRenewal::Instance().SessionBusAnswers())
        return nullptr;
    BusEndpoint* endpoint = Make(QDBusConnection::sessionBus());
    // QtDBus never connects its session bus again: the renewal's own connections take over.
    if (!endpoint)
        BusRenewal::Instance().FirstConnectionFailed();
    return endpoint;
}

BusEndpoint* BusEndpoint::Make(QDBusConnection connection)
{
    if (!connection.isConnected())
        return nullptr;
    BusRenewal::Instance().Watch(connection);
    RecordDescriptorCheck(connection, BusRenewal::Instance().ProbedDescriptorCheck());
    Current() = new BusEndpoint(connection, QCoreApplication::instance());
    TellStartedProgramsWhoThisIs(connection);
    return Current();
}

void BusEndpoint::EndAfterBusLost()
{
    BusEndpoint* endpoint = std::exchange(Current(), nullptr);
    if (!endpoint)
        return;
    StopTellingStartedPrograms();
    // The bus may go while an answer yields to events, and that answer still needs the
    // endpoint: it ends first.
    endpoint->intake_->StopAnswering([endpoint] {
        std::function<void()> wait = endpoint->noClientWait_ ? std::exchange(*endpoint->noClientWait_, {}) : nullptr;
        delete endpoint;
        if (wait)
            wait();
    });
}

BusEndpoint* BusEndpoint::Renew(const QDBusConnection& connection)
{
    BusEndpoint* endpoint = Make(connection);
    if (endpoint)
        for (const LocalRegistrations::Entry& entry : Registrations().entries())
            endpoint->Publish(entry.identity, entry.clsid);
    return endpoint;
}

BusEndpoint::BusEndpoint(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection))
{
    exporter_ = new ObjectExporter(connection_, [](IUnknown* identity) { return Registrations().Contains(identity); },
                                   this);
    lookup_ = new LookupService(*exporter_, this);
    intake_ = new CallIntake([connection = connection_](const QDBusMessage& reply) { connection.send(reply); }, {}, this);
    const auto objects = [this](const QDBusMessage& call) { return exporter_->Answer(call); };
    const auto table = [this](const QDBusMessage& call) { return lookup_->Answer(call); };
    if (!intake_->Serve(connection_, kObjectsPath, QDBusConnection::SubPath, objects))
        qWarning("varnel broker: %s is taken on this connection", qPrintable(kObjectsPath));
    if (!intake_->Serve(connection_, kRunningObjectTablePath, QDBusConnection::SingleNode, table))
        qWarning("varnel broker: %s is taken on this connection", qPrintable(kRunningObjectTablePath));
}

BusEndpoint::~BusEndpoint()
{
    connection_.unregisterObject(kRunningObjectTablePath);
    connection_.unregisterObject(kObjectsPath, QDBusConnection::UnregisterTree);
    // No call is taken or answered past this: the answers need the exporter.
    delete std::exchange(intake_, nullptr);
    // Releasing what clients held can destroy objects, whose revocations come back here:
    // they find no exporter any more.
    delete std::exchange(lookup_, nullptr);
    delete std::exchange(exporter_, nullptr);
}

void BusEndpoint::Publish(IUnknown* identity, const CLSID& clsid)
{
    if (!exporter_)
        return;
    exporter_->Export(identity);
    ClaimClassName(connection_, clsid, this);
    claimedClassNames_.insert(ClassBusName(clsid));
}

void BusEndpoint::WhenNoClientHolds(std::function<void()> done)
{
    if (!exporter_) {
        done();
        return;
    }
    // Kept here as well: should the bus go, its clients are gone with it.
    noClientWait_ = std::make_shared<std::function<void()>>(std::move(done));
    exporter_->clientReferences().WhenNoneHeld([wait = noClientWait_] {
        if (const std::function<void()> run = std::exchange(*wait, {}))
            run();
    });
}

void BusEndpoint::Withdraw(IUnknown* identity, const CLSID& clsid)
{
    if (!exporter_)
        return;
    if (!Registrations().HasClass(clsid))
        ReleaseClassName(connection_, clsid, this);
    if (!Registrations().Contains(identity))
        exporter_->Forget(identity);
}

void BusEndpoint::Disconnect(IUnknown* identity)
{
    if (exporter_)
        exporter_->Disconnect(identity);
}

HRESULT BusEndpoint::FindRemote(const CLSID& clsid, IUnknown** object)
{
    if (const std::optional<StartingHost> host = HostThatStartedThisProcess())
        return FindAtHost(*host, clsid, object);
    HRESULT hr = MK_E_UNAVAILABLE;
    for (int attempt = 0; attempt < kLookupAttempts && hr == MK_E_UNAVAILABLE; ++attempt) {
        const QString owner = LookupDestination(clsid);
        // Our own objects are returned directly: a call to ourselves would wait forever.
        if (owner.isEmpty())
            return S_FALSE;
        hr = Lookup(owner, clsid, object);
        // The daemon's answer for a class name that nobody owns: nobody has an object of it.
        if (hr == RPC_E_SERVER_DIED && owner == ClassBusName(clsid))
            return S_FALSE;
    }
    return hr;
}

QString BusEndpoint::LookupDestination(const CLSID& clsid) const
{
    const QString name = ClassBusName(clsid);
    if (!Registrations().HasClass(clsid) && !claimedClassNames_.contains(name))
        return name;
    const QString owner = ClassNameOwner(connection_, clsid);
    return owner == connection_.baseService() ? QString() : owner;
}

HRESULT BusEndpoint::FindAtHost(const StartingHost& host, const CLSID& clsid, IUnknown** object)
{
    if (host.busName == connection_.baseService())
        return S_FALSE;
    // Asked together; the daemon answers the first before it passes the lookup on.
    const QDBusPendingCall asked = AskProcessOf(connection_, host);
    ComPtr<IUnknown> found;
    const HRESULT hr = Lookup(host.busName, clsid, found.put());
    if (hr == RPC_E_SERVER_DIED)
        return MK_E_UNAVAILABLE;
    if (FAILED(hr))
        return hr;
    // Another process under the host's name: found gives its reference back.
    if (!IsTheStartingHost(connection_, asked, host))
        return MK_E_UNAVAILABLE;
    *object = found.Detach();
    return S_OK;
}

HRESULT BusEndpoint::Lookup(const QString& owner, const CLSID& clsid, IUnknown** object)
{
    QDBusMessage call = TableCall(owner, QStringLiteral("LookupWithIds"));
    call << QString::fromStdString(clsid.ToString());
    return Bind(call, object);
}

HostListing BusEndpoint::Gather(const CLSID& clsid, std::optional<uint32_t> processId)
{
    QStringList others = ClassNameHolders(connection_, clsid);
    others.removeAll(connection_.baseService());
    if (processId)
        others = HostsOfProcess(connection_, others, *processId);
    HostListing listing = ListHosts(connection_, others);
    std::vector<RunningObjectInfo> ours = lookup_ ? lookup_->Entries() : std::vector<RunningObjectInfo>();
    for (RunningObjectInfo& entry : ours)
        entry.owner = connection_.baseService().toStdString();
    listing.entries.insert(listing.entries.end(), ours.begin(), ours.end());
    return listing;
}

HRESULT BusEndpoint::FindRemoteEntry(const RunningObjectInfo& entry, IUnknown** object)
{
    const QString owner = QString::fromStdString(entry.owner);
    if (owner.isEmpty() || owner == connection_.baseService())
        return S_FALSE;
    QDBusMessage call = TableCall(owner, QStringLiteral("GetObject"));
    call << QVariant::fromValue(QDBusObjectPath(QString::fromStdString(entry.path)));
    return Bind(call, object);
}

HRESULT BusEndpoint::Bind(const QDBusMessage& call, IUnknown** object)
{
    const QDBusMessage reply = CallAndWait(connection_, call);
    if (const HRESULT hr = HresultOfReply(reply); FAILED(hr))
        return hr;
    const QString signature = reply.signature();
    if (signature != QLatin1String("o") && signature != QLatin1String("oa{si}"))
        return E_UNEXPECTED;
    const QString path = reply.arguments().at(0).value<QDBusObjectPath>().path();
    const QMap<QString, int> ids =
        reply.arguments().size() > 1 ? qdbus_cast<QMap<QString, int>>(reply.arguments().at(1)) : QMap<QString, int>();
    // Bound to the process that answered, whichever name the call went to.
    *object = MakeRemoteDispatch(connection_, reply.service(), path, ids).Detach();
    return S_OK;
}

QDBusMessage BusEndpoint::TableCall(const QString& owner, const QString& member) const
{
    return QDBusMessage::createMethodCall(owner, kRunningObjectTablePath, kRunningObjectTableInterface, member);
}

} // namespace varnel::remoting
