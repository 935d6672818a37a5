#pragma once

#include "host/my_image_interface.h"

#include "broker/com_ptr.h"
#include "broker/connection_point.h"
#include "broker/pixel_grid.h"

#include <cstdint>

namespace varnel {

// The one object the host publishes: it holds a copy of the current picture, registers
// itself in the running-object table under the class "Varnel.MyImage" names, and raises
// ImageHasChanged (DISPID 1 of __MyImage) after every write of ImageData.
class MyImage final : public IMyImage, public IConnectionPointContainer {
public:
    static constexpr DISPID kImageHasChanged = 1;

    // Construction: registers the new object when the identifier maps to a class.
    static ComPtr<MyImage> Create();

    // Withdraws the registration (when there is one) and cuts every reference that other
    // programs hold. Not part of the published interface. mCookie keeps its value.
    void Unpublish();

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
    HRESULT GetTypeInfoCount(uint32_t* count) override;
    HRESULT GetTypeInfo(uint32_t index, LCID locale, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(const IID& reserved, const char16_t* const* names, uint32_t count, LCID locale,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID member, const IID& reserved, LCID locale, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, uint32_t* argumentError) override;

    HRESULT get_ImageData(VARIANT* value) override;
    HRESULT put_ImageData(VARIANT* pImageData) override;

    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;

private:
    MyImage();
    ~MyImage();

    // The identity that is registered and disconnected.
    IUnknown* Identity() { return static_cast<IMyImage*>(this); }

    PixelGrid mData;     // no storage until the first write
    uint32_t mCookie = 0; // written only by the registration
    ComPtr<ConnectionPoint> events_;
    uint32_t references_ = 1; // owned by the ComPtr that Create returns
};

} // namespace varnel
