/*
 * Creates, copies, indexes and frees arrays whose descriptor sits behind a hidden Prefix in one
 * allocation, with the elements in a separate data block. NewDescriptor checks type, dimensions
 * and size up front, so SafeArrayElementCount can multiply unchecked later. Large arrays of
 * numbers get a memfd as data block where the system grants one, and calloc memory otherwise.
 * Reads find their element through ElementAddress alone; writes go through SafeArrayPtrOfIndex,
 * which also calls SafeArrayDataForWriting. Strings and variants belong to their slot: they are
 * copied in, copied out and freed with the array.
 */
#include "safearray.h"

#include "safearray_layout.h"
#include "variant.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace varnel {

using namespace safearray_layout;

// The 0 for an unlisted type is what makes NewDescriptor refuse it. A new element type that owns
// memory also needs a flag in FeaturesFor and a branch wherever the flags are tested.
uint32_t SafeArrayElementSize(VARTYPE type)
{
    switch (type) {
    case VT_UI1: return 1;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_R4: return 4;
    case VT_R8: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

namespace {

uint16_t FeaturesFor(VARTYPE type)
{
    uint16_t features = FADF_HAVEVARTYPE;
    if (type == VT_BSTR) features |= FADF_BSTR;
    if (type == VT_VARIANT) features |= FADF_VARIANT;
    return features;
}

// dimension must already be checked to lie in 1..cDims. With cDims 3, dimension 1 is rgsabound[2]
// and dimension 3 is rgsabound[0].
const SAFEARRAYBOUND& BoundOf(const SAFEARRAY* array, uint32_t dimension)
{
    return array->rgsabound[array->cDims - dimension];
}

// Frees what the elements own but not the data block itself; numbers and booleans own nothing.
void FreeElements(SAFEARRAY* array)
{
    const uint64_t count = SafeArrayElementCount(array);
    if (array->fFeatures & FADF_BSTR) {
        auto* strings = static_cast<BSTR*>(array->pvData);
        for (uint64_t i = 0; i < count; ++i)
            SysFreeString(strings[i]);
    } else if (array->fFeatures & FADF_VARIANT) {
        auto* values = static_cast<VARIANT*>(array->pvData);
        for (uint64_t i = 0; i < count; ++i)
            VariantClear(&values[i]);
    }
}

} // namespace

namespace safearray_layout {

SAFEARRAY* NewDescriptor(VARTYPE elementType, uint32_t dimensions, const SAFEARRAYBOUND* bounds, uint64_t* count)
{
    const uint32_t elementSize = SafeArrayElementSize(elementType);
    if (elementSize == 0 || dimensions == 0 || dimensions > kSafeArrayMaxDimensions || !bounds)
        return nullptr;
    *count = 1;
    for (uint32_t d = 0; d < dimensions; ++d) {
        // Dividing first detects a product past 64 bits before it wraps; the zero test keeps an
        // empty dimension from becoming the divisor.
        if (bounds[d].cElements != 0 && *count > std::numeric_limits<uint64_t>::max() / bounds[d].cElements)
            return nullptr;
        *count *= bounds[d].cElements;
    }
    // Keeps the data block within half the range of size_t, so that count * cbElements cannot
    // wrap. For VT_R8 and a 64-bit size_t, the limit is 2^60 - 1 elements.
    if (*count > std::numeric_limits<size_t>::max() / elementSize / 2)
        return nullptr;

    void* block = std::calloc(1, sizeof(Prefix) + DescriptorSize(dimensions));
    if (!block)
        return nullptr;
    static_cast<Prefix*>(block)->elementType = elementType;
    // The 0 that calloc left would be a valid descriptor number. The other zeroed fields already
    // mean what they should: no sealed memory, not written.
    static_cast<Prefix*>(block)->writableFd = -1;
    auto* array = reinterpret_cast<SAFEARRAY*>(static_cast<char*>(block) + sizeof(Prefix));
    array->cDims = static_cast<uint16_t>(dimensions);
    array->fFeatures = FeaturesFor(elementType);
    array->cbElements = elementSize;
    for (uint32_t d = 0; d < dimensions; ++d)
        array->rgsabound[dimensions - 1 - d] = bounds[d];
    return array;
}

} // namespace safearray_layout

SAFEARRAY* SafeArrayCreate(VARTYPE elementType, uint32_t dimensions, const SAFEARRAYBOUND* bounds)
{
    uint64_t count = 0;
    SAFEARRAY* array = NewDescriptor(elementType, dimensions, bounds, &count);
    if (!array)
        return nullptr;
    // The threshold is inclusive: 4096 VT_R8 elements make 32768 bytes and qualify. A refused
    // memfd is no error, since the calloc below takes over.
    if (TakesSealedStorage(array) && PlaceInWritableMemfd(array))
        return array;
    // calloc zeroes the block: 0 for numbers, null for strings, VT_EMPTY for variants.
    array->pvData = std::calloc(count == 0 ? 1 : count, array->cbElements);
    // An empty array still gets room for one element, so null here can only mean that memory ran
    // out.
    if (!array->pvData) {
        std::free(PrefixOf(array));
        return nullptr;
    }
    return array;
}

namespace {

// Bounds first dimension first, as SafeArrayCreate takes them.
void CallersBounds(const SAFEARRAY* array, SAFEARRAYBOUND* bounds)
{
    for (uint32_t d = 1; d <= array->cDims; ++d)
        bounds[d - 1] = BoundOf(array, d);
}

} // namespace

// The order matters: FreeElements needs the data block, FreeDataBlock needs the descriptor and its
// Prefix, and the Prefix is the start of the allocation that goes last. Null is accepted and does
// nothing.
HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    FreeElements(array);
    FreeDataBlock(array);
    std::free(PrefixOf(array));
    return S_OK;
}

// A null source gives S_OK and a null copy. Otherwise a large array of numbers first tries
// SharingCopy, and the rest is built by SafeArrayCreate and filled according to element type.
// *copy is set only once the result is complete.
HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    if (!array)
        return S_OK;
    VARTYPE type = VT_EMPTY;
    SafeArrayGetVartype(array, &type);
    SAFEARRAYBOUND bounds[kSafeArrayMaxDimensions];
    // SafeArrayCreate reverses the bounds it is given, so the stored order has to be turned back
    // first.
    CallersBounds(array, bounds);
    if (TakesSealedStorage(array)) {
        // Without sealed memory (no descriptor left, say), a copy of the bytes does as well.
        if ((*copy = SharingCopy(array, type, bounds)))
            return S_OK;
    }
    SAFEARRAY* result = SafeArrayCreate(type, array->cDims, bounds);
    if (!result)
        return E_OUTOFMEMORY;
    const uint64_t count = SafeArrayElementCount(array);
    if (type == VT_BSTR) {
        auto* from = static_cast<BSTR*>(array->pvData);
        auto* to = static_cast<BSTR*>(result->pvData);
        // Copied by length rather than up to a terminator, so zeros inside the text survive; a
        // null string stays null.
        for (uint64_t i = 0; i < count; ++i)
            to[i] = from[i] ? SysAllocString({from[i], SysStringLen(from[i])}) : nullptr;
    } else if (type == VT_VARIANT) {
        auto* from = static_cast<VARIANT*>(array->pvData);
        auto* to = static_cast<VARIANT*>(result->pvData);
        for (uint64_t i = 0; i < count; ++i) {
            const HRESULT hr = VariantCopy(&to[i], &from[i]);
            if (FAILED(hr)) {
                // The slots not reached yet are still VT_EMPTY from calloc, so a half-filled
                // result can be destroyed like a full one.
                SafeArrayDestroy(result);
                return hr;
            }
        }
    } else if (count != 0) {
        std::memcpy(result->pvData, array->pvData, count * array->cbElements);
    }
    *copy = result;
    return S_OK;
}

uint32_t SafeArrayGetDim(const SAFEARRAY* array) { return array ? array->cDims : 0; }

uint32_t SafeArrayGetElemsize(const SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* elementType)
{
    if (!array || !elementType)
        return E_INVALIDARG;
    *elementType = PrefixOf(array)->elementType;
    return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dimension, int32_t* lowerBound)
{
    if (!array || !lowerBound)
        return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    *lowerBound = BoundOf(array, dimension).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dimension, int32_t* upperBound)
{
    if (!array || !upperBound)
        return E_INVALIDARG;
    if (dimension < 1 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    // The upper bound is inclusive: lower bound 1 with 3 elements gives 3. An empty dimension ends
    // one below its lower bound, so 0 with no elements gives -1.
    const SAFEARRAYBOUND& bound = BoundOf(array, dimension);
    *upperBound = static_cast<int32_t>(int64_t{bound.lLbound} + bound.cElements - 1);
    return S_OK;
}

// One empty dimension makes the whole product 0, and a null array counts as 0 as well.
uint64_t SafeArrayElementCount(const SAFEARRAY* array)
{
    if (!array)
        return 0;
    uint64_t count = 1;
    for (uint32_t d = 0; d < array->cDims; ++d)
        count *= array->rgsabound[d].cElements;
    return count;
}

namespace {

// Where the element lies, for reading.
HRESULT ElementAddress(const SAFEARRAY* array, const int32_t* indices, void** element)
{
    if (!array || !indices || !element)
        return E_INVALIDARG;
    uint64_t offset = 0;
    uint64_t stride = 1;
    // Dimension 1 has stride 1 and each later one the product of the counts before it. With 3
    // elements from 0 and 2 elements from 1, indices {2, 2} give 2 * 1 + 1 * 3 = 5, which is byte
    // 20 for VT_I4.
    for (uint32_t d = 1; d <= array->cDims; ++d) {
        const SAFEARRAYBOUND& bound = BoundOf(array, d);
        // Subtracted in 64 bits, because index 2147483647 with lower bound -1 would overflow
        // int32_t.
        const int64_t relative = int64_t{indices[d - 1]} - bound.lLbound;
        if (relative < 0 || relative >= int64_t{bound.cElements})
            return DISP_E_BADINDEX;
        offset += static_cast<uint64_t>(relative) * stride;
        stride *= bound.cElements;
    }
    *element = static_cast<char*>(array->pvData) + offset * array->cbElements;
    return S_OK;
}

} // namespace

// The address is computed before SafeArrayDataForWriting, so this relies on that call leaving
// pvData where it is. A bad index returns before the array counts as written. On E_OUTOFMEMORY
// *element is already set, so callers must go by the result.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const int32_t* indices, void** element)
{
    if (const HRESULT hr = ElementAddress(array, indices, element); FAILED(hr))
        return hr;
    return SafeArrayDataForWriting(array) ? S_OK : E_OUTOFMEMORY;
}

// value receives a copy that the caller owns: it points to a BSTR, a VARIANT or cbElements bytes.
// Whatever was there is overwritten without being freed, so it should hold nothing that still
// needs freeing.
HRESULT SafeArrayGetElement(const SAFEARRAY* array, const int32_t* indices, void* value)
{
    void* element = nullptr;
    if (const HRESULT hr = ElementAddress(array, indices, &element); FAILED(hr))
        return hr;
    if (array->fFeatures & FADF_BSTR) {
        const BSTR text = *static_cast<BSTR*>(element);
        *static_cast<BSTR*>(value) = text ? SysAllocString({text, SysStringLen(text)}) : nullptr;
        return S_OK;
    }
    if (array->fFeatures & FADF_VARIANT) {
        VariantInit(static_cast<VARIANT*>(value));
        return VariantCopy(static_cast<VARIANT*>(value), static_cast<VARIANT*>(element));
    }
    std::memcpy(value, element, array->cbElements);
    return S_OK;
}

// For strings value is the BSTR itself, not its address as in SafeArrayGetElement, and its length
// comes from SysStringLen; null clears the slot. For other types value points to the element to
// copy.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const int32_t* indices, const void* value)
{
    void* element = nullptr;
    if (const HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element); FAILED(hr))
        return hr;
    if (array->fFeatures & FADF_BSTR) {
        auto* slot = static_cast<BSTR*>(element);
        SysFreeString(*slot);
        const auto text = static_cast<const char16_t*>(value);
        *slot = text ? SysAllocString({text, SysStringLen(text)}) : nullptr;
        return S_OK;
    }
    if (array->fFeatures & FADF_VARIANT)
        return VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
    std::memcpy(element, value, array->cbElements);
    return S_OK;
}

} // namespace varnel
