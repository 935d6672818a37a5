#pragma once

#include "broker/com_ptr.h"
#include "broker/type_library.h"
#include "broker/variant.h"

#include <functional>
#include <memory>
#include <string_view>

namespace varnel::test {

// The class the image server registers its echo object under.
inline constexpr const char* kEchoClassId = "{5A1E7C3B-9D2F-4E61-8C0A-3B7D5E9F1A24}";

// Keeps any value that has a wire form, in the read-write property Value (DISPID 1) of
// the dual interface _Echo of library VarnelTest: what a client writes it reads back. Its
// dispatch follows its type information like the real helper's: names ignoring case,
// DISP_E_MEMBERNOTFOUND for another DISPID or invoke kind, DISP_E_BADPARAMCOUNT for the
// wrong number of arguments. nameAsked, if given, hears each name GetIDsOfNames is asked for.
class EchoObject final : public RefCounted<IDispatch> {
public:
    explicit EchoObject(std::function<void(std::u16string_view)> nameAsked = {});

    HRESULT QueryInterface(const IID& iid, void** object) override;
    HRESULT GetTypeInfoCount(uint32_t* count) override;
    HRESULT GetTypeInfo(uint32_t index, LCID locale, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(const IID& reserved, const char16_t* const* names, uint32_t count, LCID locale,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID member, const IID& reserved, LCID locale, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, uint32_t* argumentError) override;

private:
    std::shared_ptr<const TypeLibraryData> library_;
    Variant value_;
    std::function<void(std::u16string_view)> nameAsked_;
};

} // namespace varnel::test
