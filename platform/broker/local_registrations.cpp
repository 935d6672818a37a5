/*
 * Keeps the process's registered objects in a vector in the order they were added, each under its
 * own cookie. Lookup by class and the listing walk it backwards, so the newest entry comes first.
 * Cookie 0 stands for no entry, and the lookups by cookie refuse it. The methods take no lock, so
 * callers must not change the table from one thread while another uses it.
 */
#include "local_registrations.h"

#include "class_registry.h"

#include <QString>

#include <algorithm>
#include <chrono>

#include <unistd.h>

namespace varnel {
namespace {

// The wall clock, which other processes (on other machines too, over a TCP bus) share.
uint64_t MicrosecondsNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::string ProgIdText(const CLSID& clsid)
{
    const std::u16string progId = ProgIDOfCLSID(clsid);
    return QString::fromUtf16(progId.data(), static_cast<qsizetype>(progId.size())).toStdString();
}

// Each entry of this process stays later than the one before, even when the clock is set
// back: the times order the entries as they were added.
uint64_t RegistrationTime(const std::vector<LocalRegistrations::Entry>& entries)
{
    // With the last entry at 1000 and the clock at 990, the new entry gets 1001.
    const uint64_t now = MicrosecondsNow();
    return entries.empty() ? now : std::max(now, entries.back().registeredAt + 1);
}

} // namespace

uint32_t LocalRegistrations::Add(IUnknown* identity, const CLSID& clsid, bool strong)
{
    // Counts on past a cookie just removed, so that one is not handed out again at once. After
    // 4294967295 the counter wraps to 0, which is skipped, and 1 is tried next.
    do
        ++lastCookie_;
    while (lastCookie_ == 0 || CookieInUse(lastCookie_));
    entries_.push_back(
        {lastCookie_, clsid, identity, strong ? ComPtr<IUnknown>(identity) : nullptr, RegistrationTime(entries_), {}});
    return lastCookie_;
}

bool LocalRegistrations::Remove(uint32_t cookie, Entry* removed)
{
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.cookie == cookie; });
    if (cookie == 0 || entry == entries_.end())
        return false;
    *removed = std::move(*entry);
    // A strong entry's reference now sits in *removed, so erasing cannot destroy the object while
    // entries_ is changing; the caller decides when to let it go.
    entries_.erase(entry);
    return true;
}

bool LocalRegistrations::Describe(uint32_t cookie, std::string description)
{
    for (Entry& entry : entries_)
        if (cookie != 0 && entry.cookie == cookie) {
            entry.description = std::move(description);
            return true;
        }
    return false;
}

std::vector<RunningObjectInfo> LocalRegistrations::List(const std::function<std::string(IUnknown*)>& pathOf) const
{
    std::vector<RunningObjectInfo> list;
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        list.push_back({{}, pathOf(entry->identity), ProgIdText(entry->clsid), entry->clsid,
                        static_cast<uint32_t>(getpid()), entry->registeredAt, DescriptionOf(*entry), entry->cookie});
    return list;
}

// No reference is added: a caller that keeps the pointer must take its own.
IUnknown* LocalRegistrations::Find(uint32_t cookie) const
{
    const Entry* entry = EntryOf(cookie);
    return entry ? entry->identity : nullptr;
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

// Compares raw pointers, so an object is found only by the very pointer that was given to Add.
bool LocalRegistrations::Contains(IUnknown* identity) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.identity == identity; });
}

bool LocalRegistrations::CookieInUse(uint32_t cookie) const
{
    return EntryOf(cookie) != nullptr;
}

std::string LocalRegistrations::DescriptionOf(const Entry& entry) const
{
    if (remark_.empty())
        return entry.description;
    // "Draft" with the remark "hidden" is listed as "Draft; hidden"; the stored description stays
    // "Draft".
    return entry.description.empty() ? remark_ : entry.description + "; " + remark_;
}

// The result points into entries_, so a later Add or Remove can leave it dangling.
const LocalRegistrations::Entry* LocalRegistrations::EntryOf(uint32_t cookie) const
{
    const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.cookie == cookie; });
    return cookie == 0 || entry == entries_.end() ? nullptr : &*entry;
}

LocalRegistrations& Registrations()
{
    static LocalRegistrations registrations;
    return registrations;
}

} // namespace varnel
