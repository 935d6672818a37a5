#include "picture_state.h"

#include "grid_wire.h"
#include "reply_errors.h"

#include <thread>

namespace varnel {

Picture::Picture(std::shared_ptr<State> state) : state_(std::move(state)) {}
Picture::Picture(Picture&& other) noexcept = default;
Picture& Picture::operator=(Picture&& other) noexcept = default;
Picture::~Picture() = default;

Picture Picture::Find()
{
    auto bus = kit::BusConnection::Session(kDefaultTimeout);
    kit::Reference reference = kit::LookupNewest(*bus, kDefaultTimeout);
    return Picture(std::make_shared<State>(std::move(bus), std::move(reference), kDefaultTimeout));
}

Picture Picture::Find(uint32_t pid)
{
    for (const PictureEntry& entry : List())
        if (entry.pid == pid)
            return Open(entry);
    throw Error(ErrorKind::NoSuchObject, "no Varnel on the bus runs as process " + std::to_string(pid));
}

std::vector<PictureEntry> Picture::List()
{
    return kit::ListEntries(*kit::BusConnection::Session(kDefaultTimeout));
}

Picture Picture::Open(const PictureEntry& entry)
{
    auto bus = kit::BusConnection::Session(kDefaultTimeout);
    kit::Reference reference = kit::LookupEntry(*bus, entry, kDefaultTimeout);
    return Picture(std::make_shared<State>(std::move(bus), std::move(reference), kDefaultTimeout));
}

Grid Picture::Get() const
{
    kit::BusConnection& bus = *state_->bus;
    const kit::Reference& at = state_->reference;
    kit::Message reply = bus.Call(kit::GridGetCall(at.host, at.object, bus.PassesDescriptors()))->Wait(Timeout());
    kit::ThrowIfError(reply.get(), kit::Asked::Object);
    return kit::GridOfReply(reply.get());
}

void Picture::Put(const Grid& grid)
{
    kit::BusConnection& bus = *state_->bus;
    const kit::Reference& at = state_->reference;
    kit::Message reply = bus.Call(kit::GridPutCall(at.host, at.object, grid, bus.PassesDescriptors()))->Wait(Timeout());
    kit::ThrowIfError(reply.get(), kit::Asked::Object);
    // The host announces the change before it replies, and the connection keeps that order.
    std::lock_guard lock(state_->mutex);
    state_->waitedFor = state_->changes;
}

bool Picture::WaitForChange(std::chrono::milliseconds bound)
{
    return state_->WaitPast(&state_->waitedFor, bound);
}

const std::string& Picture::Host() const { return state_->reference.host; }
const std::string& Picture::Object() const { return state_->reference.object; }

std::chrono::milliseconds Picture::Timeout() const { return std::chrono::milliseconds(state_->timeoutMs.load()); }
void Picture::SetTimeout(std::chrono::milliseconds bound) { state_->timeoutMs = bound.count(); }

struct ChangeWatch::State {
    std::shared_ptr<Picture::State> picture;
    std::function<void()> callback;
    std::jthread thread;
};

ChangeWatch::ChangeWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChangeWatch::ChangeWatch(ChangeWatch&& other) noexcept = default;
ChangeWatch& ChangeWatch::operator=(ChangeWatch&& other) noexcept = default;
ChangeWatch::~ChangeWatch() = default; // the thread is asked to stop and joined

ChangeWatch Picture::OnChange(std::function<void()> callback)
{
    auto watch = std::make_unique<ChangeWatch::State>();
    watch->picture = state_;
    watch->callback = std::move(callback);
    uint64_t seen = 0;
    {
        std::lock_guard lock(state_->mutex);
        seen = state_->changes;
    }
    watch->thread = std::jthread([picture = state_.get(), call = &watch->callback, seen](std::stop_token stop) mutable {
        try {
            while (!stop.stop_requested())
                if (picture->WaitPast(&seen, std::chrono::hours(24), stop) && !stop.stop_requested())
                    try {
                        (*call)();
                    } catch (...) { // dropped, as the header says
                    }
        } catch (const Error&) { // the host or the connection has gone: no more changes
        }
    });
    return ChangeWatch(std::move(watch));
}

} // namespace varnel
