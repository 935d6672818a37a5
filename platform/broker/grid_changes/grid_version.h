#pragma once

// A grid as it travels on the bus, and its version: the identity both ends of a change-put
// compute for themselves over the grid they hold. Plain C++, so that the client library
// for plug-ins is built from the same objects as the broker.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace varnel::grid_changes {

// One dimension as the bus lists it (dimension 1 first).
struct GridBound {
    int32_t lowerBound;
    uint32_t count;
};

// The element type (a VARTYPE), its size in bytes, the bounds (dimension 1 first) and the
// data block, dimension 1 fastest.
struct GridView {
    uint16_t elementType;
    uint32_t elementSize;
    std::span<const GridBound> bounds;
    std::span<const std::byte> data;
};

// The data block's size that the bounds give for elements of elementSize bytes (0 without
// dimensions); nothing when it would not fit in a size_t.
std::optional<size_t> DataBlockSize(uint32_t elementSize, std::span<const GridBound> bounds);

// XXH3-64 (seed 0) of the element type (uint16 little-endian), the number of dimensions
// (uint16 LE), each dimension's lower bound (int32 LE) and count (uint32 LE), dimension 1
// first, then the data block. ASSUMPTION: at most 65535 dimensions.
uint64_t GridVersion(const GridView& grid);

} // namespace varnel::grid_changes
