#pragma once

// How a SAFEARRAY is laid out in memory, shared by safearray.cpp and the arrays over sealed
// memory (sealed_memory/sealed_arrays.cpp); no other file needs it.

#include "safearray.h"

#include <cstddef>
#include <cstdint>

namespace varnel {

class SealedBlock;

namespace safearray_layout {

// Like the platform, the element type lives in a hidden prefix before the descriptor.
struct alignas(16) Prefix {
    VARTYPE elementType;
    // The sealed memory that the data block is a private mapping of; null when the block is
    // the array's own calloc.
    SealedBlock* sealed;
    // Whether the block was handed out for writing since it was mapped, so that it may
    // differ from sealed.
    bool written;
    // The unsealed memfd that the data block is a writable shared mapping of, to be sealed
    // where it lies when the array is first copied or sent; -1 when there is none.
    int writableFd;
};

inline size_t DescriptorSize(uint32_t dimensions)
{
    return sizeof(SAFEARRAY) + (dimensions - 1) * sizeof(SAFEARRAYBOUND);
}

inline Prefix* PrefixOf(const SAFEARRAY* array)
{
    return reinterpret_cast<Prefix*>(reinterpret_cast<uintptr_t>(array) - sizeof(Prefix));
}

// A descriptor without its data block; *count is its number of elements.
SAFEARRAY* NewDescriptor(VARTYPE elementType, uint32_t dimensions, const SAFEARRAYBOUND* bounds, uint64_t* count);

inline uint64_t DataBytes(const SAFEARRAY* array) { return SafeArrayElementCount(array) * array->cbElements; }

inline bool HoldsPointers(const SAFEARRAY* array) { return (array->fFeatures & (FADF_BSTR | FADF_VARIANT)) != 0; }

// Whether a copy of the array goes into sealed memory.
inline bool TakesSealedStorage(const SAFEARRAY* array)
{
    return !HoldsPointers(array) && DataBytes(array) >= kSafeArraySealedThreshold;
}

// Gives a new array that takes sealed storage its data block (all zeros) in a memfd of the
// pool, for its writes to land where they will be sent; false when the system refuses.
bool PlaceInWritableMemfd(SAFEARRAY* array);
// A copy of the array over the sealed memory that holds its bytes; null when the system
// refuses.
SAFEARRAY* SharingCopy(const SAFEARRAY* array, VARTYPE type, const SAFEARRAYBOUND* bounds);
// Frees the array's data block, however it is held: unmapped or freed off this thread when
// it is sealed memory or as large, with calloc's free otherwise.
void FreeDataBlock(SAFEARRAY* array);

} // namespace safearray_layout
} // namespace varnel
