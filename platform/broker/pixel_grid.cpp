/*
 * Wraps one SAFEARRAY of 32-bit integers as a value type that frees it on destruction. Arrays come
 * in through Allocate, Adopt or the two variant readers, which refuse other element types, so the
 * rest of the class can treat the cells as int32_t. Failing SAFEARRAY calls become the runtime
 * errors thrown by the three helpers below.
 */
#include "pixel_grid.h"

#include "runtime/runtime_error.h"

#include <utility>

namespace varnel {
namespace {

[[noreturn]] void SubscriptOutOfRange() { throw RuntimeError(errors::SubscriptOutOfRange, "Subscript out of range"); }
[[noreturn]] void TypeMismatch() { throw RuntimeError(errors::TypeMismatch, "Type mismatch"); }
[[noreturn]] void OutOfMemory() { throw RuntimeError(errors::OutOfMemory, "Out of memory"); }

SAFEARRAY* CopyOf(const SAFEARRAY* array)
{
    SAFEARRAY* copy = nullptr;
    if (FAILED(SafeArrayCopy(array, &copy)))
        OutOfMemory();
    return copy;
}

} // namespace

PixelGrid::PixelGrid(const PixelGrid& other) : array_(CopyOf(other.array_)) {}

// The source is left without storage, so the two destructors do not free the same array.
PixelGrid::PixelGrid(PixelGrid&& other) noexcept : array_(std::exchange(other.array_, nullptr)) {}

// The parameter is taken by value, so any copying, and any throw from it, happens before this body
// starts. After the swap, other holds the old array and frees it on return; assigning a grid to
// itself works the same way.
PixelGrid& PixelGrid::operator=(PixelGrid other) noexcept
{
    std::swap(array_, other.array_);
    return *this;
}

PixelGrid::~PixelGrid() { SafeArrayDestroy(array_); }

PixelGrid PixelGrid::Allocate(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        SubscriptOutOfRange();
    // Bounds are inclusive, hence the extra element: width 3 gives 4 columns, 0 to 3. The cast
    // comes before the addition, so the largest int32_t, 2147483647, becomes 2147483648 instead of
    // overflowing.
    const SAFEARRAYBOUND bounds[2] = {{static_cast<uint32_t>(width) + 1, 0}, {static_cast<uint32_t>(height) + 1, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    if (!array)
        OutOfMemory();
    return PixelGrid(array);
}

PixelGrid PixelGrid::Adopt(SAFEARRAY* int32Array)
{
    VARTYPE type = VT_EMPTY;
    // The caller gave the array up on calling, so it has to be freed here before the throw or it
    // would leak.
    if (int32Array && (FAILED(SafeArrayGetVartype(int32Array, &type)) || type != VT_I4)) {
        SafeArrayDestroy(int32Array);
        TypeMismatch();
    }
    return PixelGrid(int32Array);
}

PixelGrid PixelGrid::FromVariant(const VARIANT& value)
{
    const VARIANT& direct = VariantDereference(value);
    // A null array of the right type counts as a grid without storage, not as an error. It is
    // caught before the conversion, in both the direct and the by-reference form.
    const bool nullInt32Array = (direct.vt == (VT_ARRAY | VT_I4) && !direct.parray) ||
                                (direct.vt == (VT_BYREF | VT_ARRAY | VT_I4) && (!direct.pparray || !*direct.pparray));
    if (nullInt32Array)
        return PixelGrid();
    SAFEARRAY* copy = nullptr;
    const HRESULT hr = VariantToInt32Array(value, &copy);
    if (hr == DISP_E_TYPEMISMATCH)
        TypeMismatch();
    if (FAILED(hr))
        OutOfMemory();
    return PixelGrid(copy);
}

PixelGrid PixelGrid::TakeFromVariant(Variant& value)
{
    // Only an array held directly belongs to the variant and can be moved out. One held by
    // reference belongs to someone else, so it is copied.
    if (value.vt != (VT_ARRAY | VT_I4))
        return FromVariant(value);
    return Adopt(value.Detach().parray);
}

Variant PixelGrid::ToVariant() const { return Variant::AdoptArray(VT_I4, CopyOf(array_)); }

uint32_t PixelGrid::Dimensions() const { return SafeArrayGetDim(array_); }

int32_t PixelGrid::LowerBound(uint32_t dimension) const
{
    int32_t bound = 0;
    if (FAILED(SafeArrayGetLBound(array_, dimension, &bound)))
        SubscriptOutOfRange();
    return bound;
}

int32_t PixelGrid::UpperBound(uint32_t dimension) const
{
    int32_t bound = 0;
    if (FAILED(SafeArrayGetUBound(array_, dimension, &bound)))
        SubscriptOutOfRange();
    return bound;
}

int32_t* PixelGrid::WritableData()
{
    void* data = SafeArrayDataForWriting(array_);
    if (!data)
        OutOfMemory();
    return static_cast<int32_t*>(data);
}

void PixelGrid::CheckTwoDimensions() const
{
    // The element calls below read one index per dimension from a two-element array; with three
    // dimensions they would read past its end.
    if (Dimensions() != 2)
        SubscriptOutOfRange();
}

int32_t PixelGrid::At(int32_t x, int32_t y) const
{
    CheckTwoDimensions();
    // Indexes go in dimension order, x first, although the descriptor stores its bounds the other
    // way round.
    const int32_t indices[2] = {x, y};
    int32_t value = 0;
    if (FAILED(SafeArrayGetElement(array_, indices, &value)))
        SubscriptOutOfRange();
    return value;
}

void PixelGrid::Set(int32_t x, int32_t y, int32_t value)
{
    CheckTwoDimensions();
    const int32_t indices[2] = {x, y};
    const HRESULT hr = SafeArrayPutElement(array_, indices, &value);
    // A write can need memory when the pages are shared with a copy, so that failure is kept apart
    // from a bad index.
    if (hr == E_OUTOFMEMORY)
        OutOfMemory();
    if (FAILED(hr))
        SubscriptOutOfRange();
}

} // namespace varnel
