#pragma once

#include "varnel/grid.h"

#include <cstddef>
#include <span>

namespace varnel {

class SealedBlock;

// What the library needs of a Grid beyond its public face: grids over sealed memory, and
// the block a grid nobody wrote still maps.
class GridAccess {
public:
    // A grid over a private, writable mapping of block (its size width x height cells),
    // taking the caller's reference to block; throws Error Refused when it cannot be mapped.
    static Grid OverBlock(int width, int height, SealedBlock* block);
    // A grid of its own cells, copied from the width x height cells at cells: filled by that
    // one copy, as nothing else writes them before.
    static Grid OfCells(int width, int height, const int32_t* cells);
    // The sealed block whose cells the grid holds unchanged, or null.
    static SealedBlock* UnwrittenBlock(const Grid& grid);
    static const int32_t* Cells(const Grid& grid) { return grid.cells_; }
    static size_t Bytes(const Grid& grid);
    static std::span<const std::byte> CellBytes(const Grid& grid)
    {
        return {reinterpret_cast<const std::byte*>(grid.cells_), Bytes(grid)};
    }
};

} // namespace varnel
