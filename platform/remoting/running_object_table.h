#pragma once

#include "broker/guid.h"
#include "broker/running_object_info.h"
#include "broker/unknown.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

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
// another; MK_E_UNAVAILABLE when there is none, E_BUS_UNREACHABLE when this process has none
// and the session bus cannot be reached to ask the others.
HRESULT GetActiveObject(const CLSID& clsid, void* reserved, IUnknown** object);

// The text (UTF-8) a registrant gives its entry for people choosing among several (the
// host: its picture's file name and size); MK_E_UNAVAILABLE for a cookie without an entry.
HRESULT SetActiveObjectDescription(uint32_t cookie, std::string_view description);
// A remark that every entry of this process, present and future, carries after its
// description, "; " between them (the host: that its window has closed); "" takes it back.
void SetActiveObjectsRemark(std::string_view remark);

// Every process's entries of the class, newest registration first. Every process is asked
// at once, and none is waited for longer than about 2 s: S_FALSE when one did not answer,
// whose entries are then missing and which *silent (when given) names; E_BUS_UNREACHABLE
// when this process has none and the session bus cannot be reached.
HRESULT GetActiveObjects(const CLSID& clsid, std::vector<RunningObjectInfo>* entries,
                         std::vector<SilentHost>* silent = nullptr);
// The same for the process processId alone, found through the bus daemon so that no other
// process is waited for (where the daemon cannot tell, every process is asked at once).
HRESULT GetActiveObjectsOfProcess(const CLSID& clsid, uint32_t processId, std::vector<RunningObjectInfo>* entries,
                                  std::vector<SilentHost>* silent = nullptr);
// A counted reference to the object of one entry that GetActiveObjects reported;
// MK_E_UNAVAILABLE once it has been revoked (E_BUS_UNREACHABLE as above).
HRESULT GetActiveObjectOf(const RunningObjectInfo& entry, IUnknown** object);

} // namespace varnel
