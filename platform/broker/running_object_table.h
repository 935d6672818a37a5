#pragma once

#include "guid.h"
#include "unknown.h"

#include <cstdint>

namespace varnel {

inline constexpr uint32_t ACTIVEOBJECT_STRONG = 0;
inline constexpr uint32_t ACTIVEOBJECT_WEAK = 1;

// The running-object table, shared across processes through the session bus.
// Registration exports the object and makes it findable under its class; the cookie is
// non-zero and unique in the process. A second object of the same class is accepted and
// the lookup returns the newest.
HRESULT RegisterActiveObject(IUnknown* object, const CLSID& clsid, uint32_t flags, uint32_t* cookie);
// A cookie without an entry (0, unknown, already revoked) is harmless: MK_E_UNAVAILABLE.
HRESULT RevokeActiveObject(uint32_t cookie, void* reserved);
// Cuts every reference that other processes hold and releases what the broker held for
// them; later calls through their proxies fail with RPC_E_DISCONNECTED.
HRESULT CoDisconnectObject(IUnknown* object, uint32_t reserved);
// A counted reference to the newest object registered under clsid, in this process or
// another; MK_E_UNAVAILABLE when there is none.
HRESULT GetActiveObject(const CLSID& clsid, void* reserved, IUnknown** object);

} // namespace varnel
