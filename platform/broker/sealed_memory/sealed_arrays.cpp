// The arrays whose data block is a mapping of a memfd: written in one from the pool and
// sealed where it lies, made over a memfd received from elsewhere, handed on as one, shared
// by copies, made writable on first write; the rest of safearray.h is safearray.cpp.
#include "background_release.h"
#include "memfd_pool.h"
#include "sealed_block.h"
#include "broker/safearray_layout.h"
#include "broker/variant.h"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

namespace varnel {

using namespace safearray_layout;

namespace {

// The descriptor (from NewDescriptor, of exactly the block's size) over a mapping of the
// block, whose reference it takes; null when it cannot be mapped, the descriptor then freed
// and the reference released.
SAFEARRAY* OverBlock(SAFEARRAY* descriptor, SealedBlock* block)
{
    void* mapping = block->Map();
    if (!mapping) {
        block->Release();
        std::free(PrefixOf(descriptor));
        return nullptr;
    }
    descriptor->pvData = mapping;
    PrefixOf(descriptor)->sealed = block;
    return descriptor;
}

// Seals the memfd the array was written in where it lies, so that the array holds its block
// from then on as one received; unchanged when the system refuses.
void SealInPlace(const SAFEARRAY* array)
{
    Prefix* prefix = PrefixOf(array);
    SealedBlock* block =
        SealedBlock::SealWritten(prefix->writableFd, array->pvData, static_cast<size_t>(DataBytes(array)));
    if (!block)
        return;
    prefix->writableFd = -1;
    prefix->sealed = block;
    prefix->written = false;
}

// The sealed memory holding exactly the array's bytes, with a reference for the caller: its
// own while unwritten (the memfd it was written in, sealed now, if any), else a new seal.
// Null when the system refuses.
SealedBlock* SealedBytesOf(const SAFEARRAY* array)
{
    const Prefix* prefix = PrefixOf(array);
    if (prefix->writableFd >= 0)
        SealInPlace(array); // else sealed anew from its writable mapping, as below
    if (prefix->sealed && !prefix->written) {
        prefix->sealed->AddRef();
        return prefix->sealed;
    }
    return SealedBlock::Seal(array->pvData, static_cast<size_t>(DataBytes(array)));
}

} // namespace

namespace safearray_layout {

bool PlaceInWritableMemfd(SAFEARRAY* array)
{
    const auto size = static_cast<size_t>(DataBytes(array));
    const int fd = Pool().Take(size);
    void* mapping = fd >= 0 ? MapWritable(fd, size) : nullptr;
    if (!mapping) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    array->pvData = mapping;
    PrefixOf(array)->writableFd = fd;
    return true;
}

SAFEARRAY* SharingCopy(const SAFEARRAY* array, VARTYPE type, const SAFEARRAYBOUND* bounds)
{
    uint64_t count = 0;
    SAFEARRAY* descriptor = NewDescriptor(type, array->cDims, bounds, &count);
    if (!descriptor)
        return nullptr;
    SealedBlock* block = SealedBytesOf(array);
    if (!block) {
        std::free(PrefixOf(descriptor));
        return nullptr;
    }
    return OverBlock(descriptor, block);
}

void FreeDataBlock(SAFEARRAY* array)
{
    Prefix* prefix = PrefixOf(array);
    const size_t bytes = static_cast<size_t>(DataBytes(array));
    if (prefix->sealed) {
        Releaser().Unmap(array->pvData, bytes);
        prefix->sealed->Release();
    } else if (prefix->writableFd >= 0) {
        // Closing after the unmapping frees the pages: counted once.
        Releaser().Unmap(array->pvData, bytes);
        Releaser().Close(prefix->writableFd, 0);
    } else if (TakesSealedStorage(array)) {
        Releaser().Free(array->pvData, bytes);
    } else {
        std::free(array->pvData);
    }
}

} // namespace safearray_layout

HRESULT SafeArrayCreateOverSealedMemfd(VARTYPE elementType, uint32_t dimensions, const SAFEARRAYBOUND* bounds, int fd,
                                       SAFEARRAY** array)
{
    if (!array)
        return E_POINTER;
    *array = nullptr;
    if (elementType == VT_BSTR || elementType == VT_VARIANT)
        return DISP_E_BADVARTYPE;
    uint64_t count = 0;
    SAFEARRAY* descriptor = NewDescriptor(elementType, dimensions, bounds, &count);
    if (!descriptor)
        return SafeArrayElementSize(elementType) == 0 ? DISP_E_BADVARTYPE : E_INVALIDARG;
    SealedBlock* block = nullptr;
    if (const HRESULT hr = SealedBlock::Adopt(fd, static_cast<size_t>(DataBytes(descriptor)), &block); FAILED(hr)) {
        std::free(PrefixOf(descriptor));
        return hr;
    }
    *array = OverBlock(descriptor, block);
    return *array ? S_OK : E_OUTOFMEMORY;
}

SAFEARRAY* SafeArrayCreateSealedCopy(VARTYPE elementType, uint32_t dimensions, const SAFEARRAYBOUND* bounds,
                                     const void* data, size_t size)
{
    if (elementType == VT_BSTR || elementType == VT_VARIANT || size == 0)
        return nullptr;
    uint64_t count = 0;
    SAFEARRAY* descriptor = NewDescriptor(elementType, dimensions, bounds, &count);
    if (!descriptor)
        return nullptr;
    SealedBlock* block = DataBytes(descriptor) == size ? SealedBlock::Seal(data, size) : nullptr;
    if (!block) {
        std::free(PrefixOf(descriptor));
        return nullptr;
    }
    return OverBlock(descriptor, block);
}

int SafeArraySealedMemfd(const SAFEARRAY* array)
{
    if (!array || HoldsPointers(array) || DataBytes(array) == 0) {
        errno = EINVAL;
        return -1;
    }
    SealedBlock* block = SealedBytesOf(array);
    if (!block)
        return -1;
    const int fd = block->Duplicate();
    const int error = errno;
    block->Release();
    errno = error;
    return fd;
}

const void* SafeArrayReadData(const SAFEARRAY* array, size_t offset, size_t bytes, void* scratch)
{
    const Prefix* prefix = PrefixOf(array);
    if (prefix->sealed && !prefix->written && prefix->sealed->Read(offset, bytes, scratch))
        return scratch;
    return static_cast<const char*>(array->pvData) + offset;
}

void* SafeArrayDataForWriting(SAFEARRAY* array)
{
    if (!array)
        return nullptr;
    Prefix* prefix = PrefixOf(array);
    if (prefix->sealed && !prefix->written) {
        if (!MakeWritable(array->pvData, static_cast<size_t>(DataBytes(array))))
            return nullptr;
        prefix->written = true;
    }
    return array->pvData;
}

} // namespace varnel
