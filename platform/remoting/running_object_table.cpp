#include "running_object_table.h"

#include "session_bus.h"
#include "broker/com_ptr.h"
#include "broker/local_registrations.h"
#include "remoting/endpoint/bus_endpoint.h"
#include "remoting/table/host_survey.h"

#include <algorithm>

namespace varnel {
namespace {

using remoting::BusEndpoint;

// The identity of an object is its IUnknown, as QueryInterface hands it out. The table
// keeps it without a reference (weak registration), so it is released again at once.
IUnknown* IdentityOf(IUnknown* object)
{
    return ComPtr<IUnknown>(object).As<IUnknown>().get();
}

// Nothing of that class here; and when the bus could not be asked, that is the news.
HRESULT NoneFound()
{
    return !BusEndpoint::Get() && !SessionBusTrouble().empty() ? E_BUS_UNREACHABLE : MK_E_UNAVAILABLE;
}

HRESULT HandOut(IUnknown* identity, IUnknown** object)
{
    if (!identity)
        return NoneFound();
    RefCount::AddRef(identity);
    *object = identity;
    return S_OK;
}

// What the bus finds (S_FALSE from findRemote: nothing of another process), else what this
// process holds, as local finds it.
template <typename FindRemote, typename FindLocal>
HRESULT FindActiveObject(FindRemote findRemote, FindLocal findLocal, IUnknown** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (BusEndpoint* endpoint = BusEndpoint::Get()) {
        const HRESULT hr = findRemote(*endpoint, object);
        if (hr != S_FALSE)
            return hr;
    }
    return HandOut(findLocal(), object);
}

// Without a bus the table is this process's: no paths, no owner.
remoting::HostListing GatherEntries(const CLSID& clsid, std::optional<uint32_t> processId)
{
    if (BusEndpoint* endpoint = BusEndpoint::Get())
        return endpoint->Gather(clsid, processId);
    return {Registrations().List([](IUnknown*) { return std::string(); }), {}};
}

HRESULT ListActiveObjects(const CLSID& clsid, std::optional<uint32_t> processId,
                          std::vector<RunningObjectInfo>* entries, std::vector<SilentHost>* silent)
{
    if (!entries)
        return E_POINTER;
    remoting::HostListing listing = GatherEntries(clsid, processId);
    *entries = std::move(listing.entries);
    std::erase_if(*entries, [&](const RunningObjectInfo& entry) {
        return entry.clsid != clsid || (processId && entry.processId != *processId);
    });
    if (entries->empty() && NoneFound() == E_BUS_UNREACHABLE)
        return E_BUS_UNREACHABLE;
    // Each process lists its own newest first; the times interleave the processes.
    std::stable_sort(entries->begin(), entries->end(), [](const RunningObjectInfo& a, const RunningObjectInfo& b) {
        return a.registeredAt > b.registeredAt;
    });
    const bool complete = listing.silent.empty();
    if (silent)
        *silent = std::move(listing.silent);
    return complete ? S_OK : S_FALSE;
}

} // namespace

HRESULT RegisterActiveObject(IUnknown* object, const CLSID& clsid, uint32_t flags, uint32_t* cookie)
{
    if (!object || !cookie)
        return E_INVALIDARG;
    *cookie = 0;
    if (flags != ACTIVEOBJECT_WEAK && flags != ACTIVEOBJECT_STRONG)
        return E_INVALIDARG;
    IUnknown* identity = IdentityOf(object);
    if (!identity)
        return E_NOINTERFACE;
    *cookie = Registrations().Add(identity, clsid, flags == ACTIVEOBJECT_STRONG);
    if (BusEndpoint* endpoint = BusEndpoint::Get())
        endpoint->Publish(identity, clsid);
    return S_OK;
}

HRESULT RevokeActiveObject(uint32_t cookie, void*)
{
    // A strong entry's reference goes last, with `entry`: it may destroy the object.
    LocalRegistrations::Entry entry;
    if (!Registrations().Remove(cookie, &entry))
        return MK_E_UNAVAILABLE;
    if (BusEndpoint* endpoint = BusEndpoint::Get())
        endpoint->Withdraw(entry.identity, entry.clsid);
    return S_OK;
}

HRESULT CoDisconnectObject(IUnknown* object, uint32_t)
{
    if (!object)
        return E_INVALIDARG;
    IUnknown* identity = IdentityOf(object);
    if (!identity)
        return E_NOINTERFACE;
    if (BusEndpoint* endpoint = BusEndpoint::Get())
        endpoint->Disconnect(identity);
    return S_OK;
}

HRESULT GetActiveObject(const CLSID& clsid, void*, IUnknown** object)
{
    return FindActiveObject([&](BusEndpoint& endpoint, IUnknown** found) { return endpoint.FindRemote(clsid, found); },
                            [&] { return Registrations().Newest(clsid); }, object);
}

HRESULT SetActiveObjectDescription(uint32_t cookie, std::string_view description)
{
    return Registrations().Describe(cookie, std::string(description)) ? S_OK : MK_E_UNAVAILABLE;
}

void SetActiveObjectsRemark(std::string_view remark) { Registrations().SetRemark(std::string(remark)); }

HRESULT GetActiveObjects(const CLSID& clsid, std::vector<RunningObjectInfo>* entries, std::vector<SilentHost>* silent)
{
    return ListActiveObjects(clsid, std::nullopt, entries, silent);
}

HRESULT GetActiveObjectsOfProcess(const CLSID& clsid, uint32_t processId, std::vector<RunningObjectInfo>* entries,
                                  std::vector<SilentHost>* silent)
{
    return ListActiveObjects(clsid, processId, entries, silent);
}

HRESULT GetActiveObjectOf(const RunningObjectInfo& entry, IUnknown** object)
{
    return FindActiveObject(
        [&](BusEndpoint& endpoint, IUnknown** found) { return endpoint.FindRemoteEntry(entry, found); },
        [&] { return Registrations().Find(entry.cookie); }, object);
}

} // namespace varnel
