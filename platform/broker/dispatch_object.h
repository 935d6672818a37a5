#pragma once

#include "dispatch.h"

namespace varnel {

// IDispatch's four members, once, for an object whose dual interface is driven by a
// Dispatcher: the object names its dispatcher and implements the interface's own slots.
// The locale and the exception and argument-error places are not used: the libraries are
// locale-neutral and a slot reports failure by its HRESULT alone.
template <typename Interface>
class DispatchObject : public Interface {
public:
    HRESULT GetTypeInfoCount(uint32_t* count) override { return Dispatch().GetTypeInfoCount(count); }

    HRESULT GetTypeInfo(uint32_t index, LCID, ITypeInfo** info) override
    {
        return Dispatch().GetTypeInfo(index, info);
    }

    HRESULT GetIDsOfNames(const IID&, const char16_t* const* names, uint32_t count, LCID, DISPID* ids) override
    {
        return Dispatch().GetIDsOfNames(names, count, ids);
    }

    HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, uint32_t*) override
    {
        return Dispatch().Invoke(*this, member, flags, params, result);
    }

protected:
    ~DispatchObject() = default;

    // The dispatcher of Interface, made once from its type information and shared by every
    // object of the class.
    virtual const Dispatcher<Interface>& Dispatch() const = 0;
};

} // namespace varnel
