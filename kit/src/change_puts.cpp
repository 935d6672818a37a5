/*
 * Tries to send a grid as its differences from a known state instead of whole.
 */
#include "picture_state.h"

#include "grid_access.h"
#include "grid_wire.h"
#include "reply_errors.h"

namespace varnel {

kit::Message Picture::State::Ask(kit::Message call)
{
    // The temporary shared pointer keeps the pending reply alive until Wait returns or throws.
    return bus->Call(std::move(call))->Wait(std::chrono::milliseconds(timeoutMs.load()));
}

kit::Message Picture::State::ChangesCall(const Grid& grid, const kit::GridChanges& changes) const
{
    return kit::GridChangesCall(reference.host, reference.object, changes.base, grid, changes.frame);
}

bool Picture::State::PutAsChanges(const Grid& grid)
{
    const auto changes = changesRefused ? std::nullopt : known.ChangesTo(grid);
    if (!changes || changes->frame.size() >= GridAccess::Bytes(grid))
        return false;
    const kit::Message reply = Ask(ChangesCall(grid, *changes));
    // Remembered, so later puts skip both the comparison and the call; a Changed error is not, and
    // the next put tries again.
    if (kit::LacksMethod(reply.get())) {
        changesRefused = true;
        return false;
    }
    try {
        kit::ThrowIfError(reply.get(), kit::Asked::Object);
    } catch (const Error& error) {
        if (error.Kind() == ErrorKind::Changed)
            return false;
        throw;
    }
    return true;
}

} // namespace varnel
