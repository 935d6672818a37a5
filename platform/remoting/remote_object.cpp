/*
 * Works from the address a proxy was made with: an object without one belongs to this process,
 * which locating reports as an empty result and watching as an error. Locating also asks the bus
 * daemon for the process id and blocks for its reply. Watching hands the address to a ChangeWatch,
 * which the returned subscription owns.
 */
#include "remote_object.h"

#include "remoting/connection/blocking_call.h"
#include "remoting/proxy/change_watch.h"
#include "remoting/proxy/dispatch_proxy.h"
#include "runtime/runtime_error.h"

namespace varnel {
namespace {

using remoting::RemoteAddress;

// Holds the watch by value, so deleting the subscription through its base pointer ends the watch
// too.
class BusChangeSubscription final : public ChangeSubscription {
public:
    BusChangeSubscription(const RemoteAddress& address, const QString& property, std::function<void()> changed,
                          std::function<void()> gone)
        : watch_(address.connection, address.service, address.path, property, std::move(changed), std::move(gone))
    {
    }

    bool valid() const { return watch_.valid(); }

private:
    remoting::ChangeWatch watch_;
};

RemoteAddress AddressOrThrow(IDispatch& object)
{
    auto address = remoting::RemoteAddressOf(object);
    if (!address)
        throw RuntimeError(E_INVALIDARG, "The object belongs to this program, not to another one on the bus");
    return *std::move(address);
}

std::optional<uint32_t> ProcessIdOf(const RemoteAddress& address)
{
    const QDBusMessage reply = remoting::CallAndWait(
        address.connection, remoting::BusDaemonCall(QStringLiteral("GetConnectionUnixProcessID"), {address.service}));
    // An error reply fails the type check; the signature check ensures that at(0) below finds an
    // argument.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u"))
        return std::nullopt;
    // A bus reached over TCP cannot see its peers' processes and answers 0.
    const uint32_t pid = reply.arguments().at(0).toUInt();
    if (pid == 0)
        return std::nullopt;
    return pid;
}

} // namespace

std::optional<RemoteObjectLocation> LocateRemoteObject(IDispatch& object)
{
    const auto address = remoting::RemoteAddressOf(object);
    if (!address)
        return std::nullopt;
    // A failed process id query leaves only processId empty; owner and path are still returned.
    return RemoteObjectLocation{address->service.toStdString(), address->path.toStdString(), ProcessIdOf(*address)};
}

std::unique_ptr<ChangeSubscription> WatchPropertyChanges(IDispatch& object, std::u16string_view name,
                                                         std::function<void()> changed, std::function<void()> gone)
{
    const RemoteAddress address = AddressOrThrow(object);
    // The length is passed because a string_view need not end in a null.
    const QString property = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
    auto subscription =
        std::make_unique<BusChangeSubscription>(address, property, std::move(changed), std::move(gone));
    // The throw destroys the refused subscription, so the caller has nothing to release.
    if (!subscription->valid())
        throw RuntimeError(E_FAIL, "The session bus refused to deliver the object's change notices");
    return subscription;
}

} // namespace varnel
