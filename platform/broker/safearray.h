#pragma once

#include "hresult.h"

#include <cstddef>
#include <cstdint>

namespace varnel {

using VARTYPE = uint16_t;

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

// The platform's array descriptor. rgsabound lists the dimensions last first:
// rgsabound[0] describes dimension cDims, rgsabound[cDims - 1] dimension 1. The data
// block holds the elements with dimension 1 running fastest. The descriptor is
// allocated with room for cDims bounds.
struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

inline constexpr uint16_t FADF_HAVEVARTYPE = 0x0080;
inline constexpr uint16_t FADF_BSTR = 0x0100;
inline constexpr uint16_t FADF_VARIANT = 0x0800;

inline constexpr uint32_t kSafeArrayMaxDimensions = 60;

// The size in bytes of one element of an array of elementType; 0 for a type that no array
// holds.
uint32_t SafeArrayElementSize(VARTYPE elementType);

// Bounds are given first dimension first, as the caller thinks of them; the descriptor
// stores them reversed. Element types: VT_I2, VT_I4, VT_R4, VT_R8, VT_BOOL, VT_UI1,
// VT_BSTR and VT_VARIANT. Returns null for anything else or when the size overflows.
// An array of numbers or booleans of kSafeArraySealedThreshold bytes or more has its block
// in a memfd of the pool (sealed_memory/memfd_pool.h), written in place and sealed as it is
// when first copied or sent.
SAFEARRAY* SafeArrayCreate(VARTYPE elementType, uint32_t dimensions, const SAFEARRAYBOUND* bounds);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A deep copy: strings and variants inside are copied too. A copy never sees its source's
// later writes, nor the source the copy's. An array of numbers or booleans whose data block
// holds at least kSafeArraySealedThreshold bytes gets its copy's block in sealed memory
// (sealed_memory/sealed_block.h): while the source has not been written since its own block
// was sealed, the copy maps the same pages and nothing is copied. A source that
// SafeArrayCreate made and that was never sealed is sealed where it lies (it was written in
// a memfd for this), without a copy; one written since its seal has its bytes sealed anew.
// Either way pages are shared only while nobody writes.
HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy);

// Measured: a sealed memfd costs as much as the copies it saves at 16 KiB, half of them at
// 64 KiB.
inline constexpr size_t kSafeArraySealedThreshold = size_t{32} << 10;

// An array of numbers or booleans over a sealed memfd received from elsewhere, which must
// carry every seal and hold exactly the bounds' data block (not empty); E_INVALIDARG
// otherwise, E_OUTOFMEMORY when it cannot be mapped, DISP_E_BADVARTYPE for strings or
// variants. The array keeps a descriptor of its own; fd stays the caller's.
HRESULT SafeArrayCreateOverSealedMemfd(VARTYPE elementType, uint32_t dimensions, const SAFEARRAYBOUND* bounds, int fd,
                                       SAFEARRAY** array);
// An array of numbers or booleans whose data block is a sealed copy of the size bytes at data
// (exactly the bounds' block, not empty), as a copy of an array of kSafeArraySealedThreshold
// bytes or more would hold it: a copy of the result shares the seal instead of sealing anew.
// Null when the bounds or the type do not fit, or the system refuses.
SAFEARRAY* SafeArrayCreateSealedCopy(VARTYPE elementType, uint32_t dimensions, const SAFEARRAYBOUND* bounds,
                                     const void* data, size_t size);
// A descriptor of a sealed memfd holding exactly the array's data block, for the caller to
// own and hand on: the array's own while it is unwritten, else one sealed anew. -1 when
// the system refuses (errno says why), and for arrays of strings or variants or without
// data.
int SafeArraySealedMemfd(const SAFEARRAY* array);
// Where to read bytes of the data block from offset on (the range lies within it): the
// block itself, or scratch (of at least bytes) filled with them. An array whose block is
// shared and unwritten reads them from its memfd into scratch and leaves its own mapping
// untouched: for a few cells of many rows of a large grid, mapping the rows in costs
// several times more than copying the cells.
const void* SafeArrayReadData(const SAFEARRAY* array, size_t offset, size_t bytes, void* scratch);
// The data block, for writing through. An array whose block is shared gets its own pages
// as they are written, and its next copy or hand-over seals its data anew. Reads need no
// call: pvData serves them. Null when the block cannot be made writable.
void* SafeArrayDataForWriting(SAFEARRAY* array);

uint32_t SafeArrayGetDim(const SAFEARRAY* array);
uint32_t SafeArrayGetElemsize(const SAFEARRAY* array);
HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* elementType);
// dimension counts from 1; DISP_E_BADINDEX outside 1..cDims.
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dimension, int32_t* lowerBound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dimension, int32_t* upperBound);
// The number of elements of all dimensions together.
uint64_t SafeArrayElementCount(const SAFEARRAY* array);

// indices[0] is dimension 1 (x), indices[1] dimension 2 (y), and so on.
// DISP_E_BADINDEX for an index outside its bounds. The element may be written through,
// as after SafeArrayDataForWriting.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const int32_t* indices, void** element);
HRESULT SafeArrayGetElement(const SAFEARRAY* array, const int32_t* indices, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* array, const int32_t* indices, const void* value);

} // namespace varnel
