#pragma once

#include "broker/dispatch.h"

#include <vector>

namespace varnel {

// The dual interface that the type library calls _MyImage (a C++ name may not begin with
// an underscore and a capital). Its slots, in the library's order: IUnknown's three,
// IDispatch's four, then these two.
struct IMyImage : IDispatch {
    // Slot 7: a copy of the stored grid. value is an out-parameter: it is overwritten,
    // not cleared, and the caller owns the copy.
    virtual HRESULT get_ImageData(VARIANT* value) = 0;
    // Slot 8: stores a copy of the array in pImageData, which stays the caller's.
    virtual HRESULT put_ImageData(VARIANT* pImageData) = 0;

    // The calls that reach slots 7 and 8, for the type-driven dispatcher.
    static const std::vector<DispatchSlot<IMyImage>>& Slots();

protected:
    ~IMyImage() = default;
};

} // namespace varnel
