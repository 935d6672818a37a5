#pragma once

#include "wire_codec.h"
#include "wire_forms.h"

namespace varnel::remoting::wire {

// An array variant's wire form: inline, or over transport SharedMemory with its data block
// in a sealed memfd once it counts kSharedThreshold. The inline block counts against *bytes.
HRESULT EncodeArray(const VARIANT& value, QVariant* wire, size_t* bytes, Transport transport);

// A received inline array, checked whole before *value holds it; its block counts against
// *bytes.
HRESULT DecodeArray(const Array& form, VARIANT* value, size_t* bytes);

// A received array in shared memory, mapped once its memfd passes the checks of
// SafeArrayCreateOverSealedMemfd and its elements are checked; it counts nothing inline.
HRESULT DecodeSharedArray(const SharedArray& form, VARIANT* value);

} // namespace varnel::remoting::wire
