/*
 * Carries out a program's calls on one picture by way of a State that the Picture shares with its
 * change watches. Finding or opening a picture binds a bus connection and a reference into that
 * State. Gets and puts then go through it, and each success records the grid the host now holds,
 * against which later puts can be expressed as changes. Watches wait on the same State from
 * threads of their own.
 */
#include "picture_state.h"

#include "grid_wire.h"
#include "reply_errors.h"

#include <stdexcept>
#include <thread>

namespace varnel {

Picture::Picture(std::shared_ptr<State> state) : state_(std::move(state)) {}
Picture::Picture(Picture&& other) noexcept = default;
Picture& Picture::operator=(Picture&& other) noexcept = default;
// Drops this share of the State. The reference goes back when the last share goes, so a live
// ChangeWatch keeps it held.
Picture::~Picture() = default;

Picture Picture::Find()
{
    auto bus = kit::BusConnection::Session(kDefaultTimeout);
    kit::Reference reference = kit::LookupNewest(*bus, kDefaultTimeout);
    return Picture(std::make_shared<State>(std::move(bus), std::move(reference), kDefaultTimeout));
}

Picture Picture::Find(uint32_t pid)
{
    const PictureListing listing = Survey(pid);
    // Entries come newest first, so the front one is the newest. The picture may still go before
    // Open asks for it, which then throws.
    if (!listing.entries.empty())
        return Open(listing.entries.front());
    if (!listing.silent.empty())
        throw Error(ErrorKind::TimedOut, "the Varnel with pid " + std::to_string(pid) + " does not answer");
    throw Error(ErrorKind::NoSuchObject, "the Varnel with pid " + std::to_string(pid) + " publishes no picture");
}

// Hosts that did not answer in time are left out here without a word; Survey names them.
std::vector<PictureEntry> Picture::List() { return Survey().entries; }

PictureListing Picture::Survey() { return kit::Survey(*kit::BusConnection::Session(kDefaultTimeout), std::nullopt); }

PictureListing Picture::Survey(uint32_t pid) { return kit::Survey(*kit::BusConnection::Session(kDefaultTimeout), pid); }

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
    state_->CheckHeld();
    kit::Message reply = state_->Ask(kit::GridGetCall(at.host, at.object, bus.PassesDescriptors()));
    // Must come before the grid is read, since an error reply holds none.
    kit::ThrowIfError(reply.get(), kit::Asked::Object);
    Grid grid = kit::GridOfReply(reply.get());
    // Gives later puts a base to compute changes against. It does not mark announced changes as
    // waited for.
    state_->known.Remember(grid);
    return grid;
}

void Picture::Put(const Grid& grid)
{
    kit::BusConnection& bus = *state_->bus;
    const kit::Reference& at = state_->reference;
    state_->CheckHeld();
    // The same grid is sent and then remembered, so what is recorded is exactly what the host was
    // given.
    Grid sent = kit::GridAsSent(grid, bus.PassesDescriptors());
    // With descriptors the grid goes whole. Without them changes are tried first, and false from
    // PutAsChanges means that the whole grid must follow.
    if (bus.PassesDescriptors() || !state_->PutAsChanges(sent)) {
        kit::Message reply = state_->Ask(kit::GridPutCall(at.host, at.object, sent, bus.PassesDescriptors()));
        kit::ThrowIfError(reply.get(), kit::Asked::Object);
    }
    // Reached only after success: a put that throws leaves the known grid and the count of changes
    // waited for as they were.
    state_->Stored(std::move(sent));
}

void Picture::PutIfUnchanged(const Grid& grid)
{
    state_->CheckHeld();
    Grid sent = kit::GridAsSent(grid, state_->bus->PassesDescriptors());
    // The changes carry the version of the known grid, which ties the put to that grid. Unlike
    // Put, there is no falling back to a whole grid, which would overwrite another program's
    // change.
    const auto changes = state_->known.ChangesTo(sent);
    if (!changes)
        throw std::invalid_argument("varnel::Picture::PutIfUnchanged: this Picture has not got a grid to compare with");
    kit::Message reply = state_->Ask(state_->ChangesCall(sent, *changes));
    kit::ThrowIfError(reply.get(), kit::Asked::Object);
    state_->Stored(std::move(sent));
}

bool Picture::WaitForChange(std::chrono::milliseconds bound)
{
    // Changes are merged: with 5 announced and 3 waited for, this returns true at once, moves the
    // mark to 5, and the next call waits for a sixth.
    return state_->WaitPast(&state_->waitedFor, bound);
}

void Picture::ReleaseReference()
{
    // The exchange lets one caller through, however many threads call this, and the State's
    // destructor then sends no second Release.
    if (!state_->released.exchange(true))
        kit::Release(*state_->bus, state_->reference);
}

const std::string& Picture::Host() const { return state_->reference.host; }
const std::string& Picture::Object() const { return state_->reference.object; }

// May wait for the daemon's answer the first time, within the picture's timeout.
std::optional<uint32_t> Picture::HostPid() const { return state_->HostPid(); }

std::chrono::milliseconds Picture::Timeout() const { return std::chrono::milliseconds(state_->timeoutMs.load()); }
void Picture::SetTimeout(std::chrono::milliseconds bound) { state_->timeoutMs = bound.count(); }

// The order of members matters. The thread is declared last and so destroyed first: it is stopped
// and joined while the callbacks and the picture it points to still exist.
struct ChangeWatch::State {
    std::shared_ptr<Picture::State> picture;
    std::function<void()> callback;
    std::function<void(const Error&)> ended;
    std::jthread thread;
};

ChangeWatch::ChangeWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChangeWatch::ChangeWatch(ChangeWatch&& other) noexcept = default;
// Assigning over a running watch stops and joins that watch's thread first.
ChangeWatch& ChangeWatch::operator=(ChangeWatch&& other) noexcept = default;
ChangeWatch::~ChangeWatch() = default; // the thread is asked to stop and joined

ChangeWatch Picture::OnChange(std::function<void()> callback) { return OnChange(std::move(callback), {}); }

ChangeWatch Picture::OnChange(std::function<void()> callback, std::function<void(const Error&)> ended)
{
    auto watch = std::make_unique<ChangeWatch::State>();
    watch->picture = state_;
    watch->callback = std::move(callback);
    watch->ended = std::move(ended);
    uint64_t seen = 0;
    {
        std::lock_guard lock(state_->mutex);
        // Read here and not in the thread, so a change announced before the thread starts running
        // still counts as new, while earlier ones do not.
        seen = state_->changes;
    }
    // The raw pointers lead into the heap-allocated State, so they stay valid when the ChangeWatch
    // itself is moved.
    watch->thread = std::jthread([picture = state_.get(), call = &watch->callback, ended = &watch->ended,
                                  seen](std::stop_token stop) mutable {
        try {
            // A wait that runs out after 24 hours just starts again, and a stop request wakes it
            // early. Changes announced during a callback lead to one further call, not one each.
            while (!stop.stop_requested())
                if (picture->WaitPast(&seen, std::chrono::hours(24), stop) && !stop.stop_requested())
                    try {
                        (*call)();
                    } catch (...) { // dropped, as the header says
                    }
        } catch (const Error& error) { // the host or the connection has gone: no more changes
            // Reached when the wait throws, not when the watch is stopped; an Error from the
            // callback is caught above and the watch goes on.
            if (*ended)
                try {
                    (*ended)(error);
                } catch (...) { // dropped, as for the callback
                }
        }
    });
    return ChangeWatch(std::move(watch));
}

} // namespace varnel
