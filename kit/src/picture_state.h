#pragma once

#include "bus_connection.h"
#include "host_lookup.h"
#include "known_grid.h"

#include "varnel/picture.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace varnel {

// One reference and what the bus says of its object: the changes announced, and whether
// the host or the connection has gone. Given back when the last holder lets go.
// Hidden, though nested in an exported class: no program sees it.
struct __attribute__((visibility("hidden"))) Picture::State {
    State(std::shared_ptr<kit::BusConnection> bus, kit::Reference reference, std::chrono::milliseconds bound);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Waits at most bound (or until stop) for a change past *seen, which it then moves up
    // to; throws NoSuchObject once the host has ended, BusLost once the connection has.
    bool WaitPast(uint64_t* seen, std::chrono::milliseconds bound, std::stop_token stop = {});
    void OnSignal(DBusMessage* signal);
    void OnLost();

    const std::shared_ptr<kit::BusConnection> bus;
    const kit::Reference reference;
    std::atomic<int64_t> timeoutMs;
    std::atomic<bool> released = false; // the reference given back before the end

    // Throws NoSuchObject once the reference has been given back.
    void CheckHeld() const;
    // The host's process as the daemon told it when the picture was found; nullopt where it
    // cannot tell. Throws NoSuchObject when the host has ended, or as the daemon's answer
    // waited within the timeout does.
    std::optional<uint32_t> HostPid();

    // After a put of this Picture: sent is what the host holds now, and the change the put
    // announced is not waited for.
    void Stored(Grid sent);

    // The reply to call, waited for within the picture's bound.
    kit::Message Ask(kit::Message call);
    // PutChanges of grid with its changes against the known grid.
    kit::Message ChangesCall(const Grid& grid, const kit::GridChanges& changes) const;
    // A put's way over a bus that passes no descriptors: only what differs from the known
    // grid, when that is smaller than the grid. False when the whole grid must go instead:
    // nothing known yet, a host that holds another grid, or one that has no change-puts
    // (then not asked again). Throws what the host's other refusals mean.
    bool PutAsChanges(const Grid& grid);

    kit::KnownGrid known;                      // what the host holds, as far as this Picture knows
    std::atomic<bool> changesRefused = false; // the host has no PutChanges: puts go whole

    std::mutex mutex;
    std::condition_variable_any changed;
    uint64_t changes = 0;   // announced so far
    uint64_t waitedFor = 0; // by WaitForChange and Put
    bool ended = false;     // the host left the bus
    bool lost = false;      // so did this program's connection

private:
    struct Owner {
        bool gone = false;
        std::optional<uint32_t> pid;
    };
    // The daemon's answer about the host, waited for once, when something first needs it.
    const Owner& AskedOwner();
    std::string Matches() const;
    int listener_ = 0;
    std::mutex ownerMutex_;
    std::shared_ptr<kit::PendingReply> ownerAsked_;
    std::optional<Owner> owner_;
};

} // namespace varnel
