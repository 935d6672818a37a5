#pragma once

#include <varnel/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace varnel {

// The value of a cell outside the picture area: the filler column and row of every grid.
inline constexpr int32_t kNoColour = -1;

// A picture's cells as the host holds them: Width() x Height() colour values 0x00BBGGRR,
// x fastest, the last column and row fillers (kNoColour) beside the picture's pixels. A
// grid that came through shared memory is a private copy-on-write mapping of the host's
// sealed memory: reading costs only the pages read, and writing changes the host's picture
// only when the grid is Put. Copies never share what they hold.
class VARNEL_CLIENT_EXPORT Grid {
public:
    // An empty grid, 0 x 0: what a host that holds no picture yet gives.
    Grid() noexcept;
    // width x height cells, each fill; throws std::invalid_argument for a negative size.
    Grid(int width, int height, int32_t fill = kNoColour);
    Grid(const Grid& other);
    Grid& operator=(const Grid& other);
    Grid(Grid&& other) noexcept;
    Grid& operator=(Grid&& other) noexcept;
    ~Grid();

    // Cell counts, the filler column and row included.
    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    bool Empty() const noexcept { return width_ == 0 || height_ == 0; }
    // The picture's size in pixels: the cells less the filler column and row (0 when none).
    int PictureWidth() const noexcept { return width_ > 0 ? width_ - 1 : 0; }
    int PictureHeight() const noexcept { return height_ > 0 ? height_ - 1 : 0; }

    // The cell at (x, y); throws std::out_of_range outside 0..Width()-1 x 0..Height()-1.
    int32_t& At(int x, int y) { return Writable()[Index(x, y)]; }
    int32_t At(int x, int y) const { return cells_[Index(x, y)]; }
    // Row y's Width() cells; throws std::out_of_range outside 0..Height()-1.
    std::span<int32_t> Row(int y) { return {Writable() + Index(0, y), static_cast<size_t>(width_)}; }
    std::span<const int32_t> Row(int y) const { return {cells_ + Index(0, y), static_cast<size_t>(width_)}; }

private:
    friend class GridAccess; // the library's own view of the storage
    struct Storage;

    size_t Index(int x, int y) const;
    // The cells, marked written: a Put of a grid nobody wrote since it was got sends the
    // host's own sealed memory back instead of sealing a copy.
    int32_t* Writable() noexcept
    {
        written_ = true;
        return cells_;
    }

    // These four stay as they are for the ABI's sake; everything else is in storage_.
    int32_t* cells_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool written_ = false;
    std::unique_ptr<Storage> storage_;
};

} // namespace varnel
