#pragma once

#include "type_library.h"

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace varnel {

// IDispatch for a dual interface, driven by its type information: names resolve ignoring
// case, and Invoke reaches the interface's own virtual functions through a slot table
// that the interface declares once and that is checked against the library when the
// dispatcher is made.

// The interface-independent part: it finds the member a call means and checks the call's
// shape against the member's parameters.
class DispatchRouter {
public:
    // Throws RuntimeError(E_UNEXPECTED, ...) when a member of the type names a slot that
    // the interface does not implement, or the interface implements one that no member
    // names: the interface and its library disagree, which must stop the program before it
    // serves anything.
    DispatchRouter(ComPtr<ITypeInfo> info, const std::vector<uint32_t>& implementedSlots);

    HRESULT GetTypeInfoCount(uint32_t* count) const;
    HRESULT GetTypeInfo(uint32_t index, ITypeInfo** info) const;
    HRESULT GetIDsOfNames(const char16_t* const* names, uint32_t count, DISPID* ids) const;

    // The call as a slot sees it: its index in the slot table and the arguments in
    // declaration order (the caller passes them last first), without the return value.
    struct Call {
        size_t slotIndex = 0;
        std::vector<VARIANT*> arguments;
        bool hasResult = false;
    };
    // DISP_E_MEMBERNOTFOUND for an unknown DISPID or one without that invoke kind,
    // DISP_E_BADPARAMCOUNT for the wrong number of arguments, DISP_E_PARAMNOTFOUND for a
    // named argument other than the value of a property put.
    HRESULT Resolve(DISPID member, uint16_t flags, const DISPPARAMS* params, Call* call) const;

private:
    ComPtr<ITypeInfo> info_;
    std::vector<std::optional<size_t>> slotIndexOfMember_; // parallel to the type's members
};

// One entry of an interface's slot table: a vtable slot as the type library counts it,
// and the call that reaches the virtual function in that slot.
template <typename Interface>
struct DispatchSlot {
    uint32_t slot;
    HRESULT (*call)(Interface& object, std::span<VARIANT* const> arguments, VARIANT* result);
};

template <typename Interface>
class Dispatcher {
public:
    Dispatcher(ComPtr<ITypeInfo> info, std::vector<DispatchSlot<Interface>> table)
        : router_(std::move(info), ImplementedSlotsOf(table)), table_(std::move(table))
    {
    }

    HRESULT GetTypeInfoCount(uint32_t* count) const { return router_.GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(uint32_t index, ITypeInfo** info) const { return router_.GetTypeInfo(index, info); }
    HRESULT GetIDsOfNames(const char16_t* const* names, uint32_t count, DISPID* ids) const
    {
        return router_.GetIDsOfNames(names, count, ids);
    }

    // A missing result place for a member that has one gets a scratch value, dropped after.
    HRESULT Invoke(Interface& object, DISPID member, uint16_t flags, DISPPARAMS* params, VARIANT* result) const
    {
        DispatchRouter::Call call;
        if (const HRESULT hr = router_.Resolve(member, flags, params, &call); FAILED(hr))
            return hr;
        Variant scratch;
        VARIANT* resultPlace = call.hasResult ? (result ? result : &scratch) : nullptr;
        return table_[call.slotIndex].call(object, call.arguments, resultPlace);
    }

private:
    static std::vector<uint32_t> ImplementedSlotsOf(const std::vector<DispatchSlot<Interface>>& table)
    {
        std::vector<uint32_t> numbers;
        for (const DispatchSlot<Interface>& entry : table)
            numbers.push_back(entry.slot);
        return numbers;
    }

    DispatchRouter router_;
    std::vector<DispatchSlot<Interface>> table_;
};

} // namespace varnel
