/*
 * Checks what a received array says of itself before memory is set aside for it, and puts the
 * finished array into a VARIANT. CheckShape comes first, because CheckElements reads as many bytes
 * as the shape's dataBytes says and its data must hold that many.
 */
#include "array_shape.h"

#include "wire_codec.h"
#include "wire_sizes.h"

#include <cstring>
#include <limits>

namespace varnel::remoting::wire {
namespace {

// A VARIANT_BOOL is VARIANT_TRUE or VARIANT_FALSE; nothing else may come in.
bool HoldsOnlyBooleans(const char* data, size_t size)
{
    // An empty block passes without data being read, so data may then be null.
    for (size_t i = 0; i + 1 < size; i += 2) {
        VARIANT_BOOL value = 0;
        std::memcpy(&value, data + i, sizeof value);
        if (value != VARIANT_TRUE && value != VARIANT_FALSE)
            return false;
    }
    return true;
}

} // namespace

HRESULT CheckShape(uint16_t elementType, const QList<Bound>& bounds, Shape* shape)
{
    const uint32_t elementSize = FixedElementSize(elementType);
    if (elementSize == 0)
        return DISP_E_BADVARTYPE;
    if (bounds.size() > kSafeArrayMaxDimensions)
        return E_INVALIDARG;
    shape->elementType = elementType;
    shape->dimensions = static_cast<uint32_t>(bounds.size());
    uint64_t count = 1;
    for (uint32_t d = 0; d < shape->dimensions; ++d) {
        const Bound& bound = bounds[d];
        // Added up in 64 bits so that it cannot wrap: a lower bound of 2147483647 passes with
        // count 1 and fails with count 2.
        if (int64_t{bound.lowerBound} + bound.count - 1 > std::numeric_limits<int32_t>::max())
            return E_INVALIDARG;
        // Dividing the limit keeps the product from overflowing; a count of 0 skips the division
        // and makes the whole product 0.
        if (bound.count != 0 && count > kSharedLimit / bound.count)
            return E_INVALIDARG;
        count *= bound.count;
        shape->bounds[d] = {bound.count, bound.lowerBound};
    }
    // With no dimensions count is still 1, which would otherwise claim one element's bytes.
    shape->dataBytes = shape->dimensions == 0 ? 0 : count * elementSize;
    return S_OK;
}

HRESULT CheckElements(const Shape& shape, const char* data)
{
    if (shape.elementType == VT_BOOL && !HoldsOnlyBooleans(data, static_cast<size_t>(shape.dataBytes)))
        return E_INVALIDARG;
    return S_OK;
}

void SetArray(const Shape& shape, SAFEARRAY* array, VARIANT* value)
{
    value->vt = static_cast<VARTYPE>(VT_ARRAY | shape.elementType);
    value->parray = array;
}

} // namespace varnel::remoting::wire
