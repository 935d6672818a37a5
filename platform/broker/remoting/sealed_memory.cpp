#include "sealed_memory.h"

#include "background_unmap.h"
#include "spare_memfd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace varnel::remoting {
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

// The spare if one of about that size is ready, else a new memfd sized first, so that the
// pages are allocated once by the writes.
int WritableMemfd(SpareMemfd& spare, size_t size)
{
    if (const int fd = spare.Take(size); fd >= 0)
        return fd;
    const int fd = memfd_create("varnel-array", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Grids are sent again and again at one size, so each send prepares the next one's pages.
SpareMemfd& Spare()
{
    static SpareMemfd spare(std::chrono::seconds(5));
    return spare;
}

} // namespace

int SealedCopy(const void* data, size_t size)
{
    SpareMemfd& spare = Spare();
    const int fd = WritableMemfd(spare, size);
    const bool sealed =
        fd >= 0 && WriteAll(fd, static_cast<const char*>(data), size) && fcntl(fd, F_ADD_SEALS, kSeals) == 0;
    const int error = errno;
    // After the copy, so that preparing the next pages does not compete with it.
    spare.Prepare(size);
    if (sealed)
        return fd;
    if (fd >= 0)
        close(fd);
    errno = error;
    return -1;
}

SealedMapping::~SealedMapping()
{
    Unmap(data_, size_);
}

void SealedMapping::Unmap(void* data, size_t size)
{
    // Never destroyed: an array may still be let go of while the process exits.
    static BackgroundUnmap* const unmapper = new BackgroundUnmap;
    if (data)
        unmapper->Unmap(data, size);
}

void* SealedMapping::Release()
{
    return std::exchange(data_, nullptr);
}

HRESULT SealedMapping::Map(int fd, size_t expectedSize)
{
    // The seals first: only once the size can no longer change does it mean anything.
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & kSeals) != kSeals)
        return E_INVALIDARG;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0
        || static_cast<uint64_t>(status.st_size) != expectedSize || expectedSize == 0)
        return E_INVALIDARG;
    void* mapped = mmap(nullptr, expectedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return E_OUTOFMEMORY;
    // Maps the shared pages up front without copying them (a failure only costs faults later).
    madvise(mapped, expectedSize, MADV_POPULATE_READ);
    Unmap(data_, size_);
    data_ = mapped;
    size_ = expectedSize;
    return S_OK;
}

} // namespace varnel::remoting
