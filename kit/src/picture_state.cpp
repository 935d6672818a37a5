#include "picture_state.h"

namespace varnel {
namespace {

// A match rule's clause, quoted as the daemon expects; bus names and paths hold no quotes.
std::string Clause(const char* key, const std::string& value) { return std::string(key) + "='" + value + "'"; }

void SendMatch(kit::BusConnection& bus, const char* member, const std::string& rule)
{
    bus.Send(kit::MethodCall(kit::kBusName, kit::kBusPath, kit::kBusName, member, {rule.c_str()}));
}

} // namespace

Picture::State::State(std::shared_ptr<kit::BusConnection> connection, kit::Reference bound,
                      std::chrono::milliseconds timeout)
    : bus(std::move(connection)), reference(std::move(bound)), timeoutMs(timeout.count())
{
    listener_ = bus->AddListener({[this](DBusMessage* signal) { OnSignal(signal); }, [this] { OnLost(); }});
    // Sent before any later call of this program, so every change after it is seen.
    SendMatch(*bus, "AddMatch", Matches());
    SendMatch(*bus, "AddMatch", std::string("type='signal',") + Clause("sender", kit::kBusName) +
                                    ",member='NameOwnerChanged'," + Clause("arg0", reference.host));
    // The daemon answers in order: a host that ended before the match was in place has no
    // owner here, and one that ends after it is announced. Its pid is the owner's answer, so
    // one question serves both, and nothing waits for it until the answer is needed.
    ownerAsked_ = bus->Call(kit::MethodCall(kit::kBusName, kit::kBusPath, kit::kBusName, "GetConnectionUnixProcessID",
                                            {reference.host.c_str()}));
}

Picture::State::~State()
{
    bus->RemoveListener(listener_);
    SendMatch(*bus, "RemoveMatch", Matches());
    if (!released)
        kit::Release(*bus, reference);
}

void Picture::State::CheckHeld() const
{
    if (released)
        throw Error(ErrorKind::NoSuchObject, "this program has given its reference to the picture back");
}

const Picture::State::Owner& Picture::State::AskedOwner()
{
    std::lock_guard lock(ownerMutex_);
    if (!owner_) {
        const kit::Message reply = ownerAsked_->Wait(std::chrono::milliseconds(timeoutMs.load()));
        const auto error = kit::ErrorOf(reply.get());
        owner_ = Owner{error && error->name == "org.freedesktop.DBus.Error.NameHasNoOwner",
                       kit::ProcessIdOf(reply.get())};
    }
    return *owner_;
}

std::optional<uint32_t> Picture::State::HostPid()
{
    const Owner& owner = AskedOwner();
    std::lock_guard lock(mutex);
    if (owner.gone || ended)
        throw Error(ErrorKind::NoSuchObject, "the host has ended");
    return owner.pid;
}

void Picture::State::Stored(Grid sent)
{
    known.Remember(std::move(sent));
    // The host announces the change before it replies, and the connection keeps that order.
    std::lock_guard lock(mutex);
    waitedFor = changes;
}

std::string Picture::State::Matches() const
{
    return "type='signal'," + Clause("sender", reference.host) + "," + Clause("path", reference.object) + "," +
           Clause("interface", kit::kPropertiesInterface) + ",member='PropertiesChanged'," +
           Clause("arg0", kit::kImageInterface);
}

bool Picture::State::WaitPast(uint64_t* seen, std::chrono::milliseconds bound, std::stop_token stop)
{
    bool gone = false;
    try {
        gone = AskedOwner().gone;
    } catch (const Error&) { // the picture's next call says what went wrong
    }
    std::unique_lock lock(mutex);
    ended = ended || gone;
    changed.wait_for(lock, stop, bound, [&] { return changes > *seen || ended || lost; });
    if (changes > *seen) {
        *seen = changes;
        return true;
    }
    if (lost)
        throw Error(ErrorKind::BusLost, "the connection to the session bus was lost");
    if (ended)
        throw Error(ErrorKind::NoSuchObject, "the host has ended");
    return false;
}

void Picture::State::OnSignal(DBusMessage* signal)
{
    const char* sender = dbus_message_get_sender(signal);
    const char* path = dbus_message_get_path(signal);
    bool change = dbus_message_is_signal(signal, kit::kPropertiesInterface, "PropertiesChanged") && sender &&
                  path && reference.host == sender && reference.object == path;
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    const bool ownerChange =
        dbus_message_is_signal(signal, kit::kBusName, "NameOwnerChanged") &&
        dbus_message_get_args(signal, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                              DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) &&
        reference.host == name && *newOwner == '\0';
    if (!change && !ownerChange)
        return;
    std::lock_guard lock(mutex);
    changes += change ? 1 : 0;
    ended = ended || ownerChange;
    changed.notify_all();
}

void Picture::State::OnLost()
{
    std::lock_guard lock(mutex);
    lost = true;
    changed.notify_all();
}

} // namespace varnel
