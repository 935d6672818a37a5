#pragma once

#include "com_ptr.h"
#include "guid.h"
#include "running_object_info.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace varnel {

// This process's entries of the running-object table, oldest first. A weak entry keeps
// the object's identity only: the object revokes its entry before it dies.
class LocalRegistrations {
public:
    struct Entry {
        uint32_t cookie = 0;
        CLSID clsid;
        IUnknown* identity = nullptr;
        ComPtr<IUnknown> strong; // set for ACTIVEOBJECT_STRONG only
        uint64_t registeredAt = 0; // microseconds since 1970
        std::string description;
    };

    // The new entry's cookie: non-zero and not in use in this process.
    uint32_t Add(IUnknown* identity, const CLSID& clsid, bool strong);
    // Moves the entry out into *removed; false when the cookie has none.
    bool Remove(uint32_t cookie, Entry* removed);
    // false when the cookie has no entry.
    bool Describe(uint32_t cookie, std::string description);
    // What List adds to every description; "" adds nothing.
    void SetRemark(std::string remark) { remark_ = std::move(remark); }

    // The entries as List reports them, newest first; pathOf names where an object is
    // served. The owner is left for the caller.
    std::vector<RunningObjectInfo> List(const std::function<std::string(IUnknown*)>& pathOf) const;
    // The object of a cookie, or null.
    IUnknown* Find(uint32_t cookie) const;

    // The newest object registered under clsid, or null.
    IUnknown* Newest(const CLSID& clsid) const;
    bool HasClass(const CLSID& clsid) const;
    bool Contains(IUnknown* identity) const;
    // Every entry, oldest first.
    const std::vector<Entry>& entries() const { return entries_; }

private:
    bool CookieInUse(uint32_t cookie) const;
    const Entry* EntryOf(uint32_t cookie) const;
    std::string DescriptionOf(const Entry& entry) const;

    std::vector<Entry> entries_;
    uint32_t lastCookie_ = 0;
    std::string remark_;
};

// The table of this process.
LocalRegistrations& Registrations();

} // namespace varnel
