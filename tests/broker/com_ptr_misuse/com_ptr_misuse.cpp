// Uses of ComPtr that must not compile, each beside the legitimate use it stands in for.
// Built with MISUSE_<name> defined, the misuse of that name replaces its legitimate use;
// built with none defined, the file must compile, so that each failure is the misuse's own.

#include "broker/com_ptr.h"
#include "broker/connection_point.h"

namespace varnel {

uint32_t CountThroughAPointer(const ComPtr<IDispatch>& pointer)
{
    uint32_t count = 0;
#if defined(MISUSE_RELEASE_THROUGH_A_POINTER)
    pointer->Release();
#elif defined(MISUSE_ADDREF_THROUGH_A_POINTER)
    pointer->AddRef();
#else
    pointer->GetTypeInfoCount(&count);
#endif
    return count;
}

HRESULT ReleaseAnObject(const ComPtr<ConnectionPoint>& point)
{
#if defined(MISUSE_RELEASE_OF_AN_OBJECT)
    point->Release();
#endif
    return point->Unadvise(1);
}

// An interface that declares no IID: asked for by its base's, it would pass for IDispatch.
struct IUndeclared : IDispatch {
    virtual HRESULT Extra() = 0;

protected:
    ~IUndeclared() = default;
};

bool Query(const ComPtr<IUnknown>& object)
{
#if defined(MISUSE_AS_WITH_AN_IID)
    return bool(object.As<IDispatch>(IID_IDispatch));
#elif defined(MISUSE_AS_WITHOUT_A_DECLARED_IID)
    return bool(object.As<IUndeclared>());
#else
    return bool(object.As<IDispatch>());
#endif
}

class Counted final : public IUnknown {
public:
    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }

#if !defined(MISUSE_PUBLIC_REFERENCE_COUNT)
private:
    friend class RefCount;
#endif
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

void Hold(Counted* object)
{
    const ComPtr<Counted> held(object);
}

} // namespace varnel
