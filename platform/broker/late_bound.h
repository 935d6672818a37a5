#pragma once

#include "com_ptr.h"
#include "variant.h"

#include <string_view>

namespace varnel {

// Calls by member name on any IDispatch, in this process or through a proxy, as a
// program that binds at run time makes them. Every failure is a RuntimeError whose number
// is the HRESULT and whose description says what failed.

// The value of property `name` (found ignoring case).
Variant GetProperty(IDispatch& object, std::u16string_view name);
// Assigns value, passed by value, to property `name`.
void PutProperty(IDispatch& object, std::u16string_view name, Variant value);

} // namespace varnel
