#pragma once

// What a change-put carries: the new grid's data block XORed element by element with the
// base grid's, as one zstd frame. An element of the new grid is XORed with the base's
// element at the same zero-based positions where the base has one (and the same element
// type), else with 0; so unchanged cells are zeros, which compress to almost nothing, even
// when the new grid is larger or smaller than the base.

#include "grid_version.h"

#include <cstddef>
#include <span>
#include <vector>

namespace varnel::grid_changes {

// The compressed XOR of next against base. ASSUMPTION: next's and base's data blocks hold
// exactly what their bounds and element sizes give.
std::vector<std::byte> EncodeChanges(const GridView& next, const GridView& base, int level = 1);

enum class ApplyResult {
    Applied,
    // The bounds give no data block that fits in memory, or out is not of their size.
    BadBounds,
    // The frame is no zstd frame, or does not hold exactly the bounds' data block.
    BadFrame,
};

// Writes into out the data block of the grid of next's element type, element size and
// bounds whose change against base the frame holds (next.data is not read). base is
// trusted; the frame is not: it is decompressed into out and never past it. out must be
// exactly the data block's size.
ApplyResult ApplyChanges(const GridView& base, const GridView& next, std::span<const std::byte> frame,
                         std::span<std::byte> out);

} // namespace varnel::grid_changes
