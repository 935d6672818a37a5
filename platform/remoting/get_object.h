#pragma once

#include "broker/com_ptr.h"
#include "broker/unknown.h"

#include <string_view>

namespace varnel {

// The running object of the class that progId maps to, asked for IDispatch: the class
// registry's mapping, then the running-object table's newest entry for that class, in this
// process or another. Every failure is a RuntimeError whose number is the HRESULT and whose
// description says what failed, as for the late-bound calls of broker/late_bound.h.
ComPtr<IDispatch> GetObject(std::u16string_view progId);

} // namespace varnel
