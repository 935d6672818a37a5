#include "grid_changes.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace varnel::grid_changes {

namespace {

// Eight bytes at a time where it can: a byte loop here is most of an encode's time.
void XorRun(std::byte* target, const std::byte* base, size_t bytes)
{
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= bytes; i += sizeof(uint64_t)) {
        uint64_t t, b;
        std::memcpy(&t, target + i, sizeof t);
        std::memcpy(&b, base + i, sizeof b);
        t ^= b;
        std::memcpy(target + i, &t, sizeof t);
    }
    for (; i < bytes; ++i)
        target[i] ^= base[i];
}

bool SameCounts(const GridView& a, const GridView& b)
{
    return std::equal(a.bounds.begin(), a.bounds.end(), b.bounds.begin(), b.bounds.end(),
                      [](const GridBound& x, const GridBound& y) { return x.count == y.count; });
}

// Offset of the element at zero-based positions in a grid of these bounds; positions[0]
// is dimension 1, which is fastest.
size_t OffsetOf(const std::vector<uint32_t>& positions, const GridView& grid)
{
    size_t offset = 0;
    size_t stride = grid.elementSize;
    for (size_t d = 0; d < positions.size(); ++d) {
        offset += positions[d] * stride;
        stride *= grid.bounds[d].count;
    }
    return offset;
}

// XORs into target (of shape's bounds) every element of base at the same zero-based
// positions, one run along dimension 1 at a time.
void XorWithBase(std::span<std::byte> target, const GridView& shape, const GridView& base)
{
    if (base.elementType != shape.elementType || base.bounds.size() != shape.bounds.size() || base.bounds.empty())
        return;
    if (SameCounts(shape, base)) {
        XorRun(target.data(), base.data.data(), target.size());
        return;
    }
    const size_t dims = shape.bounds.size();
    std::vector<uint32_t> overlap(dims);
    for (size_t d = 0; d < dims; ++d)
        overlap[d] = std::min(shape.bounds[d].count, base.bounds[d].count);
    if (std::find(overlap.begin(), overlap.end(), 0u) != overlap.end())
        return;
    const size_t run = size_t{overlap[0]} * shape.elementSize;
    std::vector<uint32_t> positions(dims, 0);
    for (;;) {
        XorRun(target.data() + OffsetOf(positions, shape), base.data.data() + OffsetOf(positions, base), run);
        size_t d = 1;
        while (d < dims && ++positions[d] == overlap[d])
            positions[d++] = 0;
        if (d == dims)
            return;
    }
}

struct DecompressionDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

} // namespace

std::vector<std::byte> EncodeChanges(const GridView& next, const GridView& base, int level)
{
    std::vector<std::byte> changes(next.data.begin(), next.data.end());
    XorWithBase(changes, next, base);
    // Not zeroed first: the bound is about the block's size, and compression writes it.
    const size_t bound = ZSTD_compressBound(changes.size());
    const auto scratch = std::make_unique_for_overwrite<std::byte[]>(bound);
    const size_t written = ZSTD_compress(scratch.get(), bound, changes.data(), changes.size(), level);
    if (ZSTD_isError(written))
        throw std::bad_alloc(); // with a bound-sized buffer, only memory can run out
    std::vector<std::byte> frame(scratch.get(), scratch.get() + written);
    return frame;
}

ApplyResult ApplyChanges(const GridView& base, const GridView& next, std::span<const std::byte> frame,
                         std::span<std::byte> out)
{
    const std::optional<size_t> size = DataBlockSize(next.elementSize, next.bounds);
    if (!size || *size != out.size())
        return ApplyResult::BadBounds;
    const std::unique_ptr<ZSTD_DCtx, DecompressionDeleter> context(ZSTD_createDCtx());
    if (!context)
        throw std::bad_alloc();
    // Into out and no further: a frame that claims more than the bounds give fails here.
    const size_t written = ZSTD_decompressDCtx(context.get(), out.data(), out.size(), frame.data(), frame.size());
    if (ZSTD_isError(written) || written != out.size())
        return ApplyResult::BadFrame;
    XorWithBase(out, next, base);
    return ApplyResult::Applied;
}

} // namespace varnel::grid_changes
