/*
 * Keeps a grid's cells either in a vector or in a private mapping of a sealed block, with cells_
 * pointing at whichever is in use. Copying shares the block while the grid is unwritten and copies
 * the cells otherwise. Storage owns the memory and the block reference, so moving or destroying a
 * grid needs no case for each kind.
 */
#include "grid_access.h"

#include "varnel/error.h"

#include "broker/sealed_memory/sealed_block.h"

#include <sys/mman.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace varnel {

// Either cells of the grid's own, or a private mapping of a sealed block.
struct Grid::Storage {
    std::vector<int32_t> owned;
    SealedBlock* block = nullptr;
    void* mapping = nullptr;
    size_t bytes = 0;

    ~Storage()
    {
        if (mapping)
            munmap(mapping, bytes);
        if (block)
            block->Release();
    }
};

Grid::Grid() noexcept = default;

Grid::Grid(int width, int height, int32_t fill) : width_(width), height_(height)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("varnel::Grid: a negative size");
    storage_ = std::make_unique<Storage>();
    // Widened before multiplying: 65536 x 65536 is 4294967296 cells, which an int cannot hold.
    storage_->owned.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    cells_ = storage_->owned.data();
}

Grid::Grid(const Grid& other) : width_(other.width_), height_(other.height_)
{
    if (SealedBlock* block = GridAccess::UnwrittenBlock(other)) {
        // OverBlock takes over a reference, so the copy needs one of its own beside the other
        // grid's.
        block->AddRef();
        *this = GridAccess::OverBlock(width_, height_, block);
        return;
    }
    *this = GridAccess::OfCells(width_, height_, other.cells_);
}

Grid GridAccess::OfCells(int width, int height, const int32_t* cells)
{
    Grid grid;
    grid.width_ = width;
    grid.height_ = height;
    grid.storage_ = std::make_unique<Grid::Storage>();
    grid.storage_->owned.assign(cells, cells + static_cast<size_t>(width) * static_cast<size_t>(height));
    grid.cells_ = grid.storage_->owned.data();
    return grid;
}

Grid& Grid::operator=(const Grid& other)
{
    // The copy is complete before it is moved in, so a throw while copying leaves this grid as it
    // was.
    if (this != &other)
        *this = Grid(other);
    return *this;
}

Grid::Grid(Grid&& other) noexcept
    : cells_(std::exchange(other.cells_, nullptr)), width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)), written_(std::exchange(other.written_, false)),
      storage_(std::move(other.storage_))
{
}

Grid& Grid::operator=(Grid&& other) noexcept
{
    cells_ = std::exchange(other.cells_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    written_ = std::exchange(other.written_, false);
    storage_ = std::move(other.storage_);
    return *this;
}

// Defined here because destroying storage_ needs the complete Storage type.
Grid::~Grid() = default;

size_t Grid::Index(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("varnel::Grid: cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") outside " + std::to_string(width_) + " x " + std::to_string(height_));
    // Cells lie row by row: in a grid 4 wide, cell (3, 2) is at 2 * 4 + 3 = 11.
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
}

Grid GridAccess::OverBlock(int width, int height, SealedBlock* block)
{
    Grid grid;
    grid.storage_ = std::make_unique<Grid::Storage>();
    // Stored before mapping, so that the throw below releases the reference through Storage.
    grid.storage_->block = block;
    void* mapping = block->Map();
    if (!mapping || !MakeWritable(mapping, block->size())) {
        if (mapping)
            munmap(mapping, block->size());
        throw Error(ErrorKind::Refused, "the host's shared memory cannot be mapped");
    }
    grid.storage_->mapping = mapping;
    grid.storage_->bytes = block->size();
    grid.cells_ = static_cast<int32_t*>(mapping);
    grid.width_ = width;
    grid.height_ = height;
    return grid;
}

SealedBlock* GridAccess::UnwrittenBlock(const Grid& grid)
{
    // Once written, the private mapping may differ from the block, which then no longer stands for
    // the grid's cells.
    return grid.storage_ && !grid.written_ ? grid.storage_->block : nullptr;
}

size_t GridAccess::Bytes(const Grid& grid)
{
    return static_cast<size_t>(grid.width_) * static_cast<size_t>(grid.height_) * sizeof(int32_t);
}

} // namespace varnel
