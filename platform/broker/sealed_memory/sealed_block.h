#pragma once

#include "broker/hresult.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace varnel {

// A memfd that nobody can change any more: sealed against shrinking, growing and writing,
// and against further seals. Every array that holds these bytes maps the one block,
// privately: the mappings share its pages until their holder writes, and a written page is
// that holder's alone, which neither the memfd nor any other mapping sees. Its descriptor
// can go to other processes as it is, since they cannot change it either.
class SealedBlock {
public:
    SealedBlock(const SealedBlock&) = delete;
    SealedBlock& operator=(const SealedBlock&) = delete;

    // A new block holding a copy of size bytes at data (size > 0), with one reference for
    // the caller; null when the system refuses (errno says why).
    static SealedBlock* Seal(const void* data, size_t size);
    // The block of a memfd of size bytes (from Pool()) that was written through mapping, a
    // writable shared mapping of all of it and the only one: the mapping is replaced at the
    // same address by a private read-only one of the same pages (as Map gives), and the memfd
    // is sealed without a copy. The block owns fd and has one reference for the caller. Null
    // when the system refuses (errno says why), fd and the mapping then as they were.
    static SealedBlock* SealWritten(int fd, void* mapping, size_t size);
    // A block over a copy of a received descriptor, with one reference for the caller, once
    // it is known to carry every seal above, to be open for reading, not of huge pages, and
    // of exactly expectedSize bytes (expectedSize > 0); E_INVALIDARG otherwise, E_OUTOFMEMORY
    // when no descriptor is left for the copy.
    static HRESULT Adopt(int fd, size_t expectedSize, SealedBlock** block);

    void AddRef();
    // The last reference closes the descriptor in the background (see Releaser).
    void Release();

    size_t size() const { return size_; }
    // A new descriptor of the block for the caller to own; -1 when the system refuses.
    int Duplicate() const;
    // A new private mapping of the whole block, read-only until MakeWritable; null when it
    // cannot be had.
    void* Map() const;
    // Copies bytes from offset out, through the descriptor; false when the system refuses.
    bool Read(size_t offset, size_t bytes, void* out) const;

private:
    SealedBlock(int fd, size_t size) : fd_(fd), size_(size) {}
    ~SealedBlock();

    const int fd_;
    const size_t size_;
    std::atomic<uint32_t> references_{1};
};

// A writable shared mapping of all of fd's size bytes, for an array to be written in before
// SealedBlock::SealWritten; null when it cannot be had.
void* MapWritable(int fd, size_t size);
// Lets the holder of a mapping from SealedBlock::Map write to it; false when refused.
bool MakeWritable(void* mapping, size_t size);

} // namespace varnel
