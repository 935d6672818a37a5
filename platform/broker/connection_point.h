#pragma once

#include "com_ptr.h"
#include "unknown.h"

#include <cstdint>
#include <vector>

namespace varnel {

inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHresult(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHresult(0x80040202);

// Where an object's event receivers connect: one connection point per source interface.
struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    // The sink must answer QueryInterface for the source interface (a dispatch
    // interface). The cookie is non-zero and unique for this connection point.
    virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie that is not connected.
    virtual HRESULT Unadvise(uint32_t cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
    // CONNECT_E_NOCONNECTION when the object is no source of that interface.
    virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

template <>
struct InterfaceId<IConnectionPoint> : DeclaredIid<IID_IConnectionPoint> {};
template <>
struct InterfaceId<IConnectionPointContainer> : DeclaredIid<IID_IConnectionPointContainer> {};

// The connection point of one dispatch source interface, for objects in this process.
class ConnectionPoint final : public RefCounted<IConnectionPoint> {
public:
    explicit ConnectionPoint(const IID& sourceInterface);

    HRESULT QueryInterface(const IID& iid, void** object) override;
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    // Invokes member `event` with no arguments on every sink connected when the raise
    // begins, in the order they connected, each to completion before Raise returns. A sink
    // that is unadvised while the raise runs (by itself or by another) is not called after
    // that; sinks advised meanwhile wait for the next raise. Sink results are ignored.
    void Raise(DISPID event);

    size_t ConnectionCount() const { return connections_.size(); }

private:
    struct Connection {
        uint32_t cookie;
        ComPtr<IDispatch> sink;
    };

    bool IsConnected(uint32_t cookie) const;

    IID sourceInterface_;
    std::vector<Connection> connections_;
    uint32_t lastCookie_ = 0;
};

} // namespace varnel
