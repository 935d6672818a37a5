/*
 * Turns what happens to an event receiver into two callbacks: Invoke runs one for DISPID 1, and
 * the destructor runs the other.
 */
#include "image_event_log.h"

namespace varnel::test {

ImageEventLog::ImageEventLog(const IID& source, std::function<void()> changed, std::function<void()> destroyed)
    : source_(source), changed_(std::move(changed)), destroyed_(std::move(destroyed))
{
}

ImageEventLog::~ImageEventLog()
{
    // Called without a test for empty, so the constructor must be given a callable function.
    destroyed_();
}

HRESULT ImageEventLog::QueryInterface(const IID& iid, void** object)
{
    return QueryOneInterface<IDispatch>(this, iid, object, {IID_IUnknown, IID_IDispatch, source_});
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
