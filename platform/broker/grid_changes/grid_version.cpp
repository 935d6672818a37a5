/*
 * Sizes a grid's data block from its bounds and hashes a grid into its 64-bit version. The hash is
 * streamed: a small header in a fixed byte order goes in first, then the data block where it lies.
 * Both ends must feed the same bytes in the same order, or equal grids get different versions.
 */
#include "grid_version.h"

#include <xxhash.h>

#include <limits>
#include <memory>
#include <vector>

namespace varnel::grid_changes {

namespace {

template <typename T>
void AppendLittleEndian(std::vector<unsigned char>& out, T value)
{
    // Unsigned, so that the shifts bring in zeros: an int32 of -2 goes out as FE FF FF FF on any
    // machine.
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

std::vector<unsigned char> Header(const GridView& grid)
{
    std::vector<unsigned char> header;
    header.reserve(4 + 8 * grid.bounds.size());
    AppendLittleEndian(header, grid.elementType);
    AppendLittleEndian(header, static_cast<uint16_t>(grid.bounds.size()));
    for (const GridBound& bound : grid.bounds) {
        AppendLittleEndian(header, bound.lowerBound);
        AppendLittleEndian(header, bound.count);
    }
    return header;
}

struct StateDeleter {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

} // namespace

std::optional<size_t> DataBlockSize(uint32_t elementSize, std::span<const GridBound> bounds)
{
    if (bounds.empty())
        return 0;
    size_t size = elementSize;
    for (const GridBound& bound : bounds) {
        // Dividing first tests the product without overflowing. A count of 0 skips the division
        // and makes the size 0, so later counts cannot overflow; an overflow met before it still
        // gives nothing.
        if (bound.count != 0 && size > std::numeric_limits<size_t>::max() / bound.count)
            return std::nullopt;
        size *= bound.count;
    }
    return size;
}

uint64_t GridVersion(const GridView& grid)
{
    const std::unique_ptr<XXH3_state_t, StateDeleter> state(XXH3_createState());
    if (!state || XXH3_64bits_reset(state.get()) == XXH_ERROR)
        throw std::bad_alloc();
    const std::vector<unsigned char> header = Header(grid);
    XXH3_64bits_update(state.get(), header.data(), header.size());
    XXH3_64bits_update(state.get(), grid.data.data(), grid.data.size());
    return XXH3_64bits_digest(state.get());
}

} // namespace varnel::grid_changes
