#pragma once

#include "wire_forms.h"

#include "broker/safearray.h"

namespace varnel::remoting::wire {

// The checked shape of a received array: its SAFEARRAY bounds and the size of its data.
struct Shape {
    VARTYPE elementType = VT_EMPTY;
    uint32_t dimensions = 0;
    SAFEARRAYBOUND bounds[kSafeArrayMaxDimensions];
    uint64_t dataBytes = 0;
};

// Received bounds (dimension 1 first) as a shape: DISP_E_BADVARTYPE for an element type
// with no wire form, E_INVALIDARG for too many dimensions, an upper bound past INT32_MAX or
// more than kSharedLimit elements.
HRESULT CheckShape(uint16_t elementType, const QList<Bound>& bounds, Shape* shape);

// The data block's elements, which only booleans constrain: E_INVALIDARG for a
// VARIANT_BOOL that is neither true nor false.
HRESULT CheckElements(const Shape& shape, const char* data);

// *value as the array of shape, owning array (null for an array variant with no array).
void SetArray(const Shape& shape, SAFEARRAY* array, VARIANT* value);

} // namespace varnel::remoting::wire
