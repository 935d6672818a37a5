#include "event_reference.h"

#include "event_loop_hooks.h"
#include "untyped_dispatch.h"
#include "runtime/runtime_error.h"

#include <map>

namespace varnel {

// Answers for the source interface. It outlives its EventConnection while a raise that
// had already taken it is still running, so the connection silences it on destruction
// and a silenced sink runs nothing.
class EventConnection::Sink final : public UntypedDispatch<RefCounted<IDispatch>> {
public:
    explicit Sink(const IID& sourceInterface) : sourceInterface_(sourceInterface) {}

    void Set(DISPID event, std::function<void()> handler) { handlers_[event] = std::move(handler); }
    void Silence() { handlers_.clear(); }
    const IID& sourceInterface() const { return sourceInterface_; }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        return QueryOneInterface<IDispatch>(this, iid, object, {IID_IUnknown, IID_IDispatch, sourceInterface_});
    }

    HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override
    {
        const auto found = handlers_.find(member);
        if (found == handlers_.end())
            return DISP_E_MEMBERNOTFOUND;
        // A copy: the handler may replace itself or drop the owner while it runs.
        const std::function<void()> handler = found->second;
        const ComPtr<IDispatch> keepAlive(this);
        try {
            handler();
        } catch (const std::exception& error) {
            ReportEventHandlerError(error);
        }
        return S_OK;
    }

private:
    IID sourceInterface_;
    std::map<DISPID, std::function<void()>> handlers_;
};

EventConnection::EventConnection(const IID& sourceInterface) : sink_(MakeObject<Sink>(sourceInterface)) {}

EventConnection::~EventConnection()
{
    ConnectTo(nullptr);
    sink_->Silence();
}

void EventConnection::OnEvent(DISPID event, std::function<void()> handler) { sink_->Set(event, std::move(handler)); }

void EventConnection::ConnectTo(IUnknown* source)
{
    ComPtr<IConnectionPoint> point;
    uint32_t cookie = 0;
    if (source) {
        ComPtr<IConnectionPointContainer> container;
        HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.put_void());
        if (SUCCEEDED(hr))
            hr = container->FindConnectionPoint(sink_->sourceInterface(), point.put());
        if (SUCCEEDED(hr))
            hr = point->Advise(sink_.get(), &cookie);
        if (FAILED(hr))
            throw RuntimeError(hr, "Object or class does not support the set of events");
    }
    if (point_)
        point_->Unadvise(cookie_);
    point_ = std::move(point);
    cookie_ = cookie;
}

} // namespace varnel
