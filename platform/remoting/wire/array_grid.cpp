/*
 * Describes an array as a grid by turning its descriptor's bounds round and pointing at its data
 * block.
 */
#include "array_grid.h"

namespace varnel::remoting {

ArrayGrid::ArrayGrid(const SAFEARRAY& array)
{
    VARTYPE elementType = 0;
    SafeArrayGetVartype(&array, &elementType);
    // The descriptor lists dimension 1 last.
    for (uint32_t d = array.cDims; d > 0; --d)
        bounds_.push_back({array.rgsabound[d - 1].lLbound, array.rgsabound[d - 1].cElements});
    // In bytes: 3 by 4 elements of 8 bytes give 96.
    const size_t size = static_cast<size_t>(SafeArrayElementCount(&array)) * array.cbElements;
    view_ = {elementType, array.cbElements, bounds_, {static_cast<const std::byte*>(array.pvData), size}};
}

} // namespace varnel::remoting
