#pragma once

#include "broker/com_ptr.h"
#include "broker/untyped_dispatch.h"

#include <functional>

namespace varnel::test {

// A receiver of one MyImage's events (__MyImage) that reports ImageHasChanged and, since
// only the object's connection point holds it, the object's destruction: it dies with
// the object.
class ImageEventLog final : public UntypedDispatch<RefCounted<IDispatch>> {
public:
    ImageEventLog(const IID& source, std::function<void()> changed, std::function<void()> destroyed);
    ~ImageEventLog() override;

    HRESULT QueryInterface(const IID& iid, void** object) override;
    HRESULT Invoke(DISPID member, const IID& reserved, LCID locale, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* exception, uint32_t* argumentError) override;

private:
    IID source_;
    std::function<void()> changed_;
    std::function<void()> destroyed_;
};

} // namespace varnel::test
