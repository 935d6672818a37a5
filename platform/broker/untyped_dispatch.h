#pragma once

#include "unknown.h"

namespace varnel {

// The type-information members of an IDispatch that has none and knows no names: an event
// sink, or an object called by DISPID alone. Base is IDispatch or a class derived from it
// (RefCounted<IDispatch>); an object that does know names overrides GetIDsOfNames.
template <typename Base>
class UntypedDispatch : public Base {
public:
    HRESULT GetTypeInfoCount(uint32_t* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(const IID&, const char16_t* const*, uint32_t, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }
};

} // namespace varnel
