#pragma once

#include "broker/dispatch_object.h"

#include <string>
#include <vector>

namespace varnel::test {

// A dual interface of the tests' own, dispatched by the shared helper from its library:
// the read-write property Level (DISPID 0x68030000, slots 7 and 8), the method Reset
// (slot 9), the method MoveBy(x, y) (slot 10) and the read-only property Größe (slot 11).
// Written by hand rather than made from the library: Größe, there to test names beyond
// ASCII, has no ASCII C++ name.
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
class Gauge final : public RefCounted<DispatchObject<IGauge>> {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override;
    HRESULT get_Level(VARIANT* value) override;
    HRESULT put_Level(VARIANT* value) override;
    HRESULT Reset() override;
    HRESULT MoveBy(VARIANT* x, VARIANT* y) override;
    HRESULT get_Size(VARIANT* value) override;

    std::vector<std::string> calls;
    Variant level = Variant::Int32(0);

private:
    const Dispatcher<IGauge>& Dispatch() const override;
};

} // namespace varnel::test
