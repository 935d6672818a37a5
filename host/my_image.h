#pragma once

#include "host/varnel_interfaces.h"

#include "broker/com_ptr.h"
#include "broker/connection_point.h"
#include "broker/dispatch_object.h"
#include "broker/pixel_grid.h"

#include <cstdint>
#include <string>
#include <utility>

namespace varnel {

// The one object the host publishes: it holds a copy of the current picture, registers
// itself in the running-object table under the class "Varnel.MyImage" names, and raises
// ImageHasChanged (DISPID 1 of __MyImage) after every write of ImageData.
class MyImage final : public DispatchObject<IMyImage>, public IConnectionPointContainer {
public:
    static constexpr DISPID kImageHasChanged = 1;

    // Construction: registers the new object when the identifier maps to a class.
    static ComPtr<MyImage> Create();

    // Withdraws the registration (when there is one) and cuts every reference that other
    // programs hold. Not part of the published interface. mCookie keeps its value.
    void Unpublish();

    // What the object's entry in the running-object table names it by (the host: the
    // picture's file name); every stored write describes the entry anew as this label and
    // the grid's size, "sunset.png, 618 x 449 pixels".
    void SetLabel(std::string label) { mLabel = std::move(label); }

    // The registration's cookie; 0 when the object never was registered.
    uint32_t cookie() const { return mCookie; }

    // For EventReference<MyImage>: the source interface __MyImage.
    static const IID& SourceInterface();

    HRESULT QueryInterface(const IID& iid, void** object) override;

private:
    friend class RefCount;
    uint32_t AddRef() override;
    uint32_t Release() override;

public:
    // A copy of the stored grid. value is an out-parameter: it is overwritten, not cleared,
    // and the caller owns the copy.
    HRESULT get_ImageData(VARIANT* value) override;
    // Stores a copy of the array in pImageData, which stays the caller's.
    HRESULT put_ImageData(VARIANT* pImageData) override;

    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;

private:
    MyImage();
    ~MyImage();

    const Dispatcher<IMyImage>& Dispatch() const override;
    void DescribeEntry();

    // The identity that is registered and disconnected.
    IUnknown* Identity() { return static_cast<IMyImage*>(this); }

    PixelGrid mData;     // no storage until the first write
    uint32_t mCookie = 0; // written only by the registration
    std::string mLabel;
    ComPtr<ConnectionPoint> events_;
    uint32_t references_ = 1; // owned by the ComPtr that Create returns
};

} // namespace varnel
