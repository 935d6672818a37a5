#include "sealed_block.h"

#include "background_release.h"
#include "memfd_pool.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace varnel {
namespace {

constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

bool WriteAll(int fd, const char* data, size_t size)
{
    off_t offset = 0;
    while (size > 0) {
        const ssize_t written = pwrite(fd, data, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        offset += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Whether fd can be mapped to be read as every block is: opened for reading, and not of
// huge pages, which a private mapping may not get.
bool IsReadableMemory(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    struct statfs system {};
    return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY && fstatfs(fd, &system) == 0
           && system.f_type != HUGETLBFS_MAGIC;
}

// Whether fd is sealed for good, readable, and holds exactly size bytes. The seals first:
// only shared memory has them, so nothing after can wait on a file system, and only once
// the size can no longer change does it mean anything.
bool IsSealedOfSize(int fd, size_t size)
{
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & kSeals) != kSeals || !IsReadableMemory(fd))
        return false;
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0
           && static_cast<uint64_t>(status.st_size) == size;
}

// Puts the writer's shared mapping back where a seal failed. Without it the array would
// have no memory at all, which nothing can recover from.
void RestoreWritable(int fd, void* mapping, size_t size)
{
    if (mmap(mapping, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED)
        std::abort();
}

} // namespace

SealedBlock* SealedBlock::Seal(const void* data, size_t size)
{
    const int fd = Pool().Take(size);
    const bool sealed =
        fd >= 0 && WriteAll(fd, static_cast<const char*>(data), size) && fcntl(fd, F_ADD_SEALS, kSeals) == 0;
    const int error = errno;
    if (sealed) {
        Pool().Used(size);
        return new SealedBlock(fd, size);
    }
    if (fd >= 0)
        close(fd);
    errno = error;
    return nullptr;
}

SealedBlock* SealedBlock::SealWritten(int fd, void* mapping, size_t size)
{
    // The kernel refuses the write seal while a writable shared mapping exists. Replacing the
    // writer's in place keeps every pointer into the block good, and reads the same pages.
    if (mmap(mapping, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        RestoreWritable(fd, mapping, size);
        return nullptr;
    }
    if (fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        const int error = errno;
        RestoreWritable(fd, mapping, size);
        errno = error;
        return nullptr;
    }
    Pool().Used(size);
    return new SealedBlock(fd, size);
}

HRESULT SealedBlock::Adopt(int fd, size_t expectedSize, SealedBlock** block)
{
    *block = nullptr;
    if (fd < 0 || expectedSize == 0 || !IsSealedOfSize(fd, expectedSize))
        return E_INVALIDARG;
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return E_OUTOFMEMORY;
    *block = new SealedBlock(copy, expectedSize);
    return S_OK;
}

SealedBlock::~SealedBlock() { Releaser().Close(fd_, size_); }

void SealedBlock::AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }

void SealedBlock::Release()
{
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int SealedBlock::Duplicate() const { return fcntl(fd_, F_DUPFD_CLOEXEC, 0); }

void* SealedBlock::Map() const
{
    // Nothing is faulted in: a holder pays only for the pages it reads.
    void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
}

bool SealedBlock::Read(size_t offset, size_t bytes, void* out) const
{
    auto* to = static_cast<char*>(out);
    while (bytes > 0) {
        const ssize_t got = pread(fd_, to, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        offset += static_cast<size_t>(got);
        bytes -= static_cast<size_t>(got);
    }
    return true;
}

void* MapWritable(int fd, size_t size)
{
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
}

bool MakeWritable(void* mapping, size_t size) { return mprotect(mapping, size, PROT_READ | PROT_WRITE) == 0; }

} // namespace varnel
