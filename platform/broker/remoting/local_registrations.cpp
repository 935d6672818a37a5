/*
 * Keeps the process's registered objects in the order they were registered, each under a cookie
 * that Add hands out and Remove takes back. New entries go to the end and Newest searches from
 * there, so the latest registration of a class is found first.
 */
#include "local_registrations.h"

#include <algorithm>

namespace varnel::remoting {

uint32_t LocalRegistrations::Add(IUnknown* identity, const CLSID& clsid, bool strong)
{
    // Once the counter wraps it meets 0, which Remove refuses, and then numbers that old entries
    // may still hold; both are skipped.
    do
        ++lastCookie_;
    while (lastCookie_ == 0 || CookieInUse(lastCookie_));
    // Without strong the entry has only the bare identity pointer, so the registration must be
    // removed before the object dies.
    entries_.push_back({lastCookie_, clsid, identity, strong ? ComPtr<IUnknown>(identity) : nullptr});
    return lastCookie_;
}

bool LocalRegistrations::Remove(uint32_t cookie, Entry* removed)
{
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.cookie == cookie; });
    if (cookie == 0 || entry == entries_.end())
        return false;
    *removed = std::move(*entry);
    entries_.erase(entry);
    return true;
}

IUnknown* LocalRegistrations::Newest(const CLSID& clsid) const
{
    const auto entry = std::find_if(entries_.rbegin(), entries_.rend(), [&](const Entry& e) { return e.clsid == clsid; });
    return entry == entries_.rend() ? nullptr : entry->identity;
}

bool LocalRegistrations::HasClass(const CLSID& clsid) const
{
    return Newest(clsid) != nullptr;
}

bool LocalRegistrations::Contains(IUnknown* identity) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.identity == identity; });
}

bool LocalRegistrations::CookieInUse(uint32_t cookie) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.cookie == cookie; });
}

LocalRegistrations& Registrations()
{
    static LocalRegistrations registrations;
    return registrations;
}

} // namespace varnel::remoting
