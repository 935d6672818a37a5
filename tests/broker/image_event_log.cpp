#include "image_event_log.h"

namespace varnel::test {

ImageEventLog::ImageEventLog(const IID& source, std::function<void()> changed, std::function<void()> destroyed)
    : source_(source), changed_(std::move(changed)), destroyed_(std::move(destroyed))
{
}

ImageEventLog::~ImageEventLog()
{
    destroyed_();
}

HRESULT ImageEventLog::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != source_)
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDispatch*>(this);
    return S_OK;
}

HRESULT ImageEventLog::GetTypeInfoCount(uint32_t* count)
{
    *count = 0;
    return S_OK;
}

HRESULT ImageEventLog::GetTypeInfo(uint32_t, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

HRESULT ImageEventLog::GetIDsOfNames(const IID&, const char16_t* const*, uint32_t, LCID, DISPID*)
{
    return DISP_E_UNKNOWNNAME;
}

HRESULT ImageEventLog::Invoke(DISPID member, const IID&, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*)
{
    // ImageHasChanged is DISPID 1 of __MyImage.
    if (member != 1)
        return DISP_E_MEMBERNOTFOUND;
    changed_();
    return S_OK;
}

} // namespace varnel::test
