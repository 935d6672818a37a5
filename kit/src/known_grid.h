#pragma once

#include "varnel/grid.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace varnel::kit {

// What a change-put carries besides the new grid's bounds: the version of the grid it
// changes, and the new cells XORed with that grid's, compressed.
struct GridChanges {
    uint64_t base = 0;
    std::vector<std::byte> frame;
};

// The grid a Picture believes its host holds: what its last get returned or its last put
// stored. Each end computes a grid's version itself, so only the grid is kept; its version
// is computed when a change-put first needs it (on a bus that passes descriptors, perhaps
// never). May be used from any thread.
class KnownGrid {
public:
    // Remembers grid as the host's; over sealed memory it is a mapping, not a copy.
    void Remember(Grid grid);
    // grid's changes against the grid remembered; nullopt before anything was.
    std::optional<GridChanges> ChangesTo(const Grid& grid);

private:
    std::mutex mutex_;
    std::shared_ptr<const Grid> grid_;
    std::optional<uint64_t> version_; // of grid_, once computed
};

} // namespace varnel::kit
