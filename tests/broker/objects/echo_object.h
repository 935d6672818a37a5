#pragma once

#include "broker/objects/echo_interfaces.h"

#include "broker/com_ptr.h"
#include "broker/dispatch_object.h"
#include "broker/variant.h"

#include <functional>
#include <string_view>

namespace varnel::test {

// The class the image server registers its echo object under.
inline constexpr const char* kEchoClassId = "{5A1E7C3B-9D2F-4E61-8C0A-3B7D5E9F1A24}";

// Keeps any value that has a wire form, in the read-write property Value (DISPID 1) of
// the dual interface _Echo of library VarnelTest (echo_type_library.json): what a client
// writes it reads back. nameAsked, if given, hears each name GetIDsOfNames is asked for.
class EchoObject final : public RefCounted<DispatchObject<IEcho>> {
public:
    explicit EchoObject(std::function<void(std::u16string_view)> nameAsked = {});

    HRESULT QueryInterface(const IID& iid, void** object) override;
    HRESULT GetIDsOfNames(const IID& reserved, const char16_t* const* names, uint32_t count, LCID locale,
                          DISPID* ids) override;

    HRESULT get_Value(VARIANT* value) override;
    HRESULT put_Value(VARIANT* value) override;

private:
    const Dispatcher<IEcho>& Dispatch() const override;

    Variant value_;
    std::function<void(std::u16string_view)> nameAsked_;
};

} // namespace varnel::test
