#pragma once

#include "safearray.h"
#include "variant.h"

#include <cstddef>
#include <cstdint>

namespace varnel {

// A SAFEARRAY of 32-bit integers of any shape, owned alone as far as anyone can see: every
// copy, conversion and hand-over is a copy that never sees another holder's writes. A large
// grid's copies share sealed pages until their holder writes (see SafeArrayCopy), so a copy
// costs about as much at any size. The capture allocates one; the paint reads whatever
// another program sent and checks every access.
class PixelGrid {
public:
    // No storage at all, like an array variable that was never dimensioned.
    PixelGrid() = default;
    PixelGrid(const PixelGrid& other);
    PixelGrid(PixelGrid&& other) noexcept;
    PixelGrid& operator=(PixelGrid other) noexcept;
    ~PixelGrid();

    // Two dimensions with bounds 0..width and 0..height inclusive, all values 0. Throws
    // RuntimeError(Subscript out of range, 9) for a negative bound and RuntimeError(Out of
    // memory, 7) when the storage cannot be had.
    static PixelGrid Allocate(int32_t width, int32_t height);

    // Takes ownership of an array of VT_I4 (null: no storage). Throws RuntimeError(Type
    // mismatch, 13) for any other element type, and then frees the array.
    static PixelGrid Adopt(SAFEARRAY* int32Array);

    // A copy of the value's array, looking through one VT_BYREF level. An array of 32-bit
    // integers that is null gives a grid without storage; anything else throws
    // RuntimeError(Type mismatch, 13).
    static PixelGrid FromVariant(const VARIANT& value);
    // The same, but the array moves out of value (left empty) when it holds one directly.
    static PixelGrid TakeFromVariant(Variant& value);
    // A copy as VT_ARRAY | VT_I4; without storage, that type holding a null array.
    Variant ToVariant() const;

    bool HasStorage() const { return array_ != nullptr; }
    uint32_t Dimensions() const;
    // The lower and the upper bound of dimension (counted from 1: 1 is x, 2 is y).
    // RuntimeError(Subscript out of range, 9) when the grid has no storage or no such dimension.
    int32_t LowerBound(uint32_t dimension) const;
    int32_t UpperBound(uint32_t dimension) const;

    // Checked access: exactly two dimensions and both indexes within their bounds, else
    // RuntimeError(Subscript out of range, 9).
    int32_t At(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, int32_t value);

    // Cell (x, y), followed in memory by the rest of its row: unchecked, for loops that have
    // checked the grid's shape and their own bounds once. The grid has two dimensions and
    // (x, y) lies within its bounds.
    int32_t* UncheckedRow(int32_t x, int32_t y) { return WritableData() + Offset(x, y); }
    const int32_t* UncheckedRow(int32_t x, int32_t y) const
    {
        return static_cast<const int32_t*>(array_->pvData) + Offset(x, y);
    }

    // Cells (x, y) to (x + count - 1, y), read where they are or copied into scratch (of
    // count cells): unchecked, like UncheckedRow, and touching nothing of the grid beyond
    // those cells.
    const int32_t* ReadRow(int32_t x, int32_t y, int32_t count, int32_t* scratch) const
    {
        return static_cast<const int32_t*>(SafeArrayReadData(
            array_, static_cast<size_t>(Offset(x, y)) * sizeof(int32_t), static_cast<size_t>(count) * sizeof(int32_t),
            scratch));
    }

    // The descriptor itself, for inspection; null without storage.
    const SAFEARRAY* array() const { return array_; }

private:
    explicit PixelGrid(SAFEARRAY* array) : array_(array) {}
    // RuntimeError(Out of memory, 7) when the storage cannot be made writable.
    int32_t* WritableData();
    // Throws RuntimeError(Subscript out of range, 9) unless the grid has two dimensions.
    void CheckTwoDimensions() const;
    // The descriptor lists the bounds last dimension first: y, then x.
    std::ptrdiff_t Offset(int32_t x, int32_t y) const
    {
        const SAFEARRAYBOUND& rows = array_->rgsabound[0];
        const SAFEARRAYBOUND& columns = array_->rgsabound[1];
        return (std::ptrdiff_t{y} - rows.lLbound) * columns.cElements + (std::ptrdiff_t{x} - columns.lLbound);
    }

    SAFEARRAY* array_ = nullptr;
};

} // namespace varnel
