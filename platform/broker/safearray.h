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
SAFEARRAY* SafeArrayCreate(VARTYPE elementType, uint32_t dimensions, const SAFEARRAYBOUND* bounds);
// An array of numbers or booleans whose data block, of exactly the elements' size, the
// caller allocated: the array owns it from then on and gives it to release(data, bytes)
// when it is destroyed. Null (the block still the caller's) for strings, variants or bad
// bounds.
using SafeArrayRelease = void (*)(void* data, size_t bytes);
SAFEARRAY* SafeArrayCreateOver(VARTYPE elementType, uint32_t dimensions, const SAFEARRAYBOUND* bounds, void* data,
                               SafeArrayRelease release);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A deep copy: strings and variants inside are copied too.
HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy);

uint32_t SafeArrayGetDim(const SAFEARRAY* array);
uint32_t SafeArrayGetElemsize(const SAFEARRAY* array);
HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* elementType);
// dimension counts from 1; DISP_E_BADINDEX outside 1..cDims.
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dimension, int32_t* lowerBound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dimension, int32_t* upperBound);
// The number of elements of all dimensions together.
uint64_t SafeArrayElementCount(const SAFEARRAY* array);

// indices[0] is dimension 1 (x), indices[1] dimension 2 (y), and so on.
// DISP_E_BADINDEX for an index outside its bounds.
HRESULT SafeArrayPtrOfIndex(const SAFEARRAY* array, const int32_t* indices, void** element);
HRESULT SafeArrayGetElement(const SAFEARRAY* array, const int32_t* indices, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* array, const int32_t* indices, const void* value);

} // namespace varnel
