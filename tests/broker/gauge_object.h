#pragma once

#include "broker/dispatch.h"

#include <string>
#include <vector>

namespace varnel::test {

// A dual interface of the tests' own, dispatched by the shared helper from its library:
// the read-write property Level (DISPID 0x68030000, slots 7 and 8), the method Reset
// (slot 9), the method MoveBy(x, y) (slot 10) and the read-only property Größe (slot 11).
struct IGauge : IDispatch {
    virtual HRESULT get_Level(VARIANT* value) = 0;
    virtual HRESULT put_Level(VARIANT* value) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT MoveBy(VARIANT* x, VARIANT* y) = 0;
    virtual HRESULT get_Size(VARIANT* value) = 0;

    static const std::vector<DispatchSlot<IGauge>>& Slots();

protected:
    ~IGauge() = default;
};

inline constexpr DISPID kLevel = 0x68030000;
inline constexpr DISPID kReset = 0x60030001;
inline constexpr DISPID kMoveBy = 2;
inline constexpr DISPID kSize = 3;

// The type information of _Gauge, made once.
ComPtr<ITypeInfo> GaugeTypeInfo();

// Records every slot that was reached, in order, with the arguments it got.
class Gauge final : public RefCounted<IGauge> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override;
    HRESULT GetTypeInfoCount(uint32_t* count) override;
    HRESULT GetTypeInfo(uint32_t index, LCID locale, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(const IID& reserved, const char16_t* const* names, uint32_t count, LCID locale,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID member, const IID& reserved, LCID locale, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, uint32_t* argumentError) override;

    HRESULT get_Level(VARIANT* value) override;
    HRESULT put_Level(VARIANT* value) override;
    HRESULT Reset() override;
    HRESULT MoveBy(VARIANT* x, VARIANT* y) override;
    HRESULT get_Size(VARIANT* value) override;

    std::vector<std::string> calls;
    Variant level = Variant::Int32(0);
};

} // namespace varnel::test
