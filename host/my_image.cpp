/*
 * Implements the published picture object: reference counting, interface lookup, and reading and
 * writing of the grid. A write passes through put_ImageData, which copies the caller's array,
 * renews the description in the running-object table, lets pending events run and then raises the
 * change event. Readers get copies, so no caller shares the stored grid.
 */
#include "host/my_image.h"

#include "host/varnel_types.h"

#include "broker/class_registry.h"
#include "broker/event_loop_hooks.h"
#include "remoting/running_object_table.h"
#include "runtime/runtime_error.h"

#include <algorithm>
#include <string>

namespace varnel {

ComPtr<MyImage> MyImage::Create() { return ComPtr<MyImage>::Adopt(new MyImage); }

MyImage::MyImage() : events_(MakeObject<ConnectionPoint>(DIID_MyImage))
{
    CLSID clsid;
    // Without a class for the identifier the object still works, but it stays unregistered and its
    // cookie stays 0.
    if (CLSIDFromProgID(u"Varnel.MyImage", &clsid) != S_OK)
        return;
    // A weak registration does not keep the object alive, so the destructor has to withdraw the
    // entry.
    RegisterActiveObject(Identity(), clsid, ACTIVEOBJECT_WEAK, &mCookie);
}

MyImage::~MyImage()
{
    RevokeActiveObject(mCookie, nullptr);
    // mData frees its grid with the object.
}

void MyImage::Unpublish()
{
    if (mCookie != 0)
        RevokeActiveObject(mCookie, nullptr);
    CoDisconnectObject(Identity(), 0);
}

const IID& MyImage::SourceInterface() { return DIID_MyImage; }

HRESULT MyImage::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // IUnknown is answered with the same IMyImage pointer every time, as COM compares that pointer
    // to tell whether two references mean one object.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IMyImage)
        *object = static_cast<IMyImage*>(this);
    else if (iid == IID_IConnectionPointContainer)
        *object = static_cast<IConnectionPointContainer*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

uint32_t MyImage::AddRef() { return ++references_; }

uint32_t MyImage::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    const uint32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

const Dispatcher<IMyImage>& MyImage::Dispatch() const { return Varnel().myImageDispatch; }

HRESULT MyImage::get_ImageData(VARIANT* value)
{
    if (!value)
        return E_POINTER;
    try {
        *value = mData.ToVariant().Detach();
    } catch (const RuntimeError&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT MyImage::put_ImageData(VARIANT* pImageData)
{
    if (!pImageData)
        return E_POINTER;
    SAFEARRAY* copy = nullptr;
    // The copy is made before anything is replaced: on failure the old grid stays and no event is
    // raised.
    if (const HRESULT hr = VariantToInt32Array(*pImageData, &copy); FAILED(hr))
        return hr;
    mData = PixelGrid::Adopt(copy);
    DescribeEntry();
    // The yield may run a command that drops the last outside reference to this object.
    const ComPtr<IMyImage> keepAlive(this);
    ProcessPendingEvents();
    events_->Raise(kImageHasChanged);
    return S_OK;
}

void MyImage::DescribeEntry()
{
    // A write does not examine the grid's shape: one of other than two dimensions is
    // described by the bounds it has.
    std::string size;
    // Upper bounds of 618 and 449 give "618 x 449"; a single dimension with upper bound 9 gives
    // just "9".
    for (uint32_t dimension = 1; dimension <= std::min(mData.Dimensions(), 2u); ++dimension)
        size += (dimension == 1 ? "" : " x ") + std::to_string(mData.UpperBound(dimension));
    SetActiveObjectDescription(mCookie, mLabel + ", " + size + " pixels");
}

HRESULT MyImage::FindConnectionPoint(const IID& iid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (iid != SourceInterface())
        return CONNECT_E_NOCONNECTION;
    *point = ComPtr<IConnectionPoint>(events_).Detach();
    return S_OK;
}

} // namespace varnel
