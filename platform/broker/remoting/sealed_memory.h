#pragma once

#include "broker/hresult.h"

#include <cstddef>

namespace varnel::remoting {

// A block of bytes handed to another process as a memfd that nobody can change any more:
// sealed against shrinking, growing and writing, and against further seals. The receiver
// can map it without fear of a fault from a peer that truncates it, and reads exactly what
// the sender checked out.

// A new sealed memfd holding a copy of size bytes at data (size > 0); the caller owns the
// descriptor. -1 when the system refuses (errno tells why).
int SealedCopy(const void* data, size_t size);

// A received descriptor mapped after checking that it carries every seal above and holds
// exactly the expected number of bytes; E_INVALIDARG otherwise, E_OUTOFMEMORY when it
// cannot be mapped. The mapping is private: reads share the sealed pages, and a write
// gives this process a page of its own, which the memfd never sees. The descriptor stays
// the caller's; the mapping is unmapped with this object unless Release hands it on.
class SealedMapping {
public:
    SealedMapping() = default;
    SealedMapping(const SealedMapping&) = delete;
    SealedMapping& operator=(const SealedMapping&) = delete;
    ~SealedMapping();

    HRESULT Map(int fd, size_t expectedSize);
    void* data() const { return data_; }
    // The mapping is the caller's from now on, to give back to Unmap.
    void* Release();
    // Unmaps on a background thread (see BackgroundUnmap): the caller does not wait.
    static void Unmap(void* data, size_t size);

private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace varnel::remoting
