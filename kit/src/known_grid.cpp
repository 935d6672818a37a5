#include "known_grid.h"

#include "grid_access.h"

#include "broker/grid_changes/grid_changes.h"

namespace varnel::kit {
namespace {

constexpr uint16_t kElementI4 = 3; // VT_I4

// The grid as the bus carries it: 32-bit integers, x then y from 0, or no bounds when it
// has no cells (as a put sends it).
struct WireView {
    explicit WireView(const Grid& grid)
        : bounds{{0, uint32_t(grid.Width())}, {0, uint32_t(grid.Height())}},
          view{kElementI4, sizeof(int32_t), std::span(bounds).first(grid.Empty() ? 0 : 2), GridAccess::CellBytes(grid)}
    {
    }
    WireView(const WireView&) = delete;
    WireView& operator=(const WireView&) = delete;

    const grid_changes::GridBound bounds[2];
    const grid_changes::GridView view;
};

} // namespace

void KnownGrid::Remember(Grid grid)
{
    std::shared_ptr<const Grid> remembered = std::make_shared<const Grid>(std::move(grid));
    std::lock_guard lock(mutex_);
    grid_.swap(remembered); // the grid before goes once the lock is given back
    version_.reset();
}

std::optional<GridChanges> KnownGrid::ChangesTo(const Grid& grid)
{
    std::shared_ptr<const Grid> base;
    GridChanges changes;
    {
        std::lock_guard lock(mutex_);
        if (!grid_)
            return std::nullopt;
        if (!version_)
            version_ = grid_changes::GridVersion(WireView(*grid_).view);
        base = grid_;
        changes.base = *version_;
    }
    // Outside the lock: another thread's Remember leaves this base alive until it is done.
    changes.frame = grid_changes::EncodeChanges(WireView(grid).view, WireView(*base).view);
    return changes;
}

} // namespace varnel::kit
