#pragma once

#include "broker/com_ptr.h"
#include "broker/untyped_dispatch.h"
#include "broker/variant.h"

#include <functional>
#include <vector>

namespace varnel::test {

// What a CountingSink saw: objects made and destroyed, references taken and dropped, and
// the events invoked on it, so a test can assert that every count balances.
struct SinkCounts {
    int constructed = 0;
    int destroyed = 0;
    int addRefs = 0;
    int releases = 0;
    std::vector<DISPID> events;
};

// An event receiver for the dispatch interface `source` that records into counts and runs
// onEvent (when set) inside each Invoke.
class CountingSink final : public UntypedDispatch<IDispatch> {
public:
    CountingSink(SinkCounts& counts, const IID& source, std::function<void(DISPID)> onEvent = {})
        : counts_(counts), source_(source), onEvent_(std::move(onEvent))
    {
        ++counts_.constructed;
    }

    static ComPtr<CountingSink> Make(SinkCounts& counts, const IID& source, std::function<void(DISPID)> onEvent = {})
    {
        return ComPtr<CountingSink>::Adopt(new CountingSink(counts, source, std::move(onEvent)));
    }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != source_)
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }

private:
    friend class varnel::RefCount;
    uint32_t AddRef() override
    {
        ++counts_.addRefs;
        return ++references_;
    }
    uint32_t Release() override
    {
        ++counts_.releases;
        const uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

public:
    HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   uint32_t*) override
    {
        // An event is a method call without arguments.
        if (flags != DISPATCH_METHOD || !params || params->cArgs != 0)
            return E_INVALIDARG;
        counts_.events.push_back(member);
        if (onEvent_)
            onEvent_(member);
        return S_OK;
    }

private:
    ~CountingSink() { ++counts_.destroyed; }

    SinkCounts& counts_;
    IID source_;
    std::function<void(DISPID)> onEvent_;
    uint32_t references_ = 1;
};

// A source interface of the tests' own.
inline const IID kTestEvents{0x5E1F0A11, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};

} // namespace varnel::test
