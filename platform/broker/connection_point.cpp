#include "connection_point.h"

#include "variant.h"

#include <algorithm>

namespace varnel {

ConnectionPoint::ConnectionPoint(const IID& sourceInterface) : sourceInterface_(sourceInterface) {}

HRESULT ConnectionPoint::QueryInterface(const IID& iid, void** object)
{
    return QueryOneInterface<IConnectionPoint>(this, iid, object, {IID_IUnknown, IID_IConnectionPoint});
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = sourceInterface_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, uint32_t* cookie)
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    ComPtr<IDispatch> receiver;
    if (FAILED(sink->QueryInterface(sourceInterface_, receiver.put_void())) || !receiver)
        return CONNECT_E_CANNOTCONNECT;
    // Cookies are never reused, so a stale cookie can never cut someone else's connection.
    if (lastCookie_ == UINT32_MAX)
        return CONNECT_E_CANNOTCONNECT;
    connections_.push_back({++lastCookie_, std::move(receiver)});
    *cookie = lastCookie_;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(uint32_t cookie)
{
    const auto found = std::find_if(connections_.begin(), connections_.end(),
                                    [&](const Connection& connection) { return connection.cookie == cookie; });
    if (found == connections_.end())
        return CONNECT_E_NOCONNECTION;
    // The sink is released after it has left the list: its destruction may call back in.
    const ComPtr<IDispatch> released = std::move(found->sink);
    connections_.erase(found);
    return S_OK;
}

bool ConnectionPoint::IsConnected(uint32_t cookie) const
{
    return std::any_of(connections_.begin(), connections_.end(),
                       [&](const Connection& connection) { return connection.cookie == cookie; });
}

void ConnectionPoint::Raise(DISPID event)
{
    // A handler may drop the last reference to the source object, and with it this point,
    // or change the list; the snapshot and this reference keep both valid until the end.
    const ComPtr<IConnectionPoint> keepAlive(this);
    const std::vector<Connection> snapshot = connections_;
    for (const Connection& connection : snapshot) {
        if (!IsConnected(connection.cookie))
            continue;
        DISPPARAMS noArguments;
        connection.sink->Invoke(event, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_METHOD, &noArguments, nullptr, nullptr,
                                nullptr);
    }
}

} // namespace varnel
