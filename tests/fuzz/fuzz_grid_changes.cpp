// Change-puts as a host receives them: any frame against a grid it holds, for new bounds of
// any shape. Applying either refuses the frame or writes exactly the bounds' data block,
// never past it; and what it wrote, encoded again against the same base, applies to the
// same block.
#include "fuzz_input.h"

#include "broker/grid_changes/grid_changes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace varnel::grid_changes;
using namespace varnel::fuzz;

namespace {

// Small enough that a lying frame, not the allocation, is what is tried.
constexpr uint32_t kMaxCount = 32;

struct ElementType {
    uint16_t type;
    uint32_t size;
};

std::vector<GridBound> Bounds(FuzzInput& in)
{
    std::vector<GridBound> bounds(in.Below(4));
    for (GridBound& bound : bounds)
        bound = {in.Next<int8_t>(), in.Below(kMaxCount + 1)};
    return bounds;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ElementType types[] = {{17, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {11, 2}};
    FuzzInput in(data, size);
    const ElementType type = in.PickOne(types);
    const std::vector<GridBound> baseBounds = Bounds(in);
    const std::vector<GridBound> nextBounds = Bounds(in);
    std::vector<std::byte> baseData(*DataBlockSize(type.size, baseBounds));
    for (size_t i = 0; i < baseData.size(); ++i)
        baseData[i] = std::byte(i * 131 + 7);
    const GridView base{type.type, type.size, baseBounds, baseData};
    const GridView next{type.type, type.size, nextBounds, {}};
    const std::string rest = in.Rest();
    const std::span frame(reinterpret_cast<const std::byte*>(rest.data()), rest.size());

    const size_t block = *DataBlockSize(type.size, nextBounds);
    std::vector<std::byte> out(block);
    if (ApplyChanges(base, next, frame, out) != ApplyResult::Applied)
        return 0;
    const GridView applied{type.type, type.size, nextBounds, out};
    std::vector<std::byte> again(block);
    if (ApplyChanges(base, next, EncodeChanges(applied, base), again) != ApplyResult::Applied || again != out) {
        std::fprintf(stderr, "a block applied from a frame does not survive encoding again\n");
        std::abort();
    }
    return 0;
}
