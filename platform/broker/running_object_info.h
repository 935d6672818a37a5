#pragma once

#include "guid.h"

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

inline constexpr uint32_t ACTIVEOBJECT_STRONG = 0;
inline constexpr uint32_t ACTIVEOBJECT_WEAK = 1;

// One entry of the table, as its registrant reports it; text in UTF-8.
struct RunningObjectInfo {
    std::string owner;     // the registrant's unique bus name; "" without a bus
    std::string path;      // where the object is served; "" without a bus
    std::string progId;    // "" where the registrant knows none
    CLSID clsid;
    uint32_t processId = 0;     // as the registrant reports it of itself
    uint64_t registeredAt = 0;  // microseconds since 1970, by the registrant's clock
    std::string description;
    uint32_t cookie = 0;        // the registration, for this process's entries only
};

// A process that holds the class's bus name but did not answer for its entries in time.
struct SilentHost {
    std::string owner;                  // its unique bus name
    std::optional<uint32_t> processId; // as the bus daemon reports it; none over TCP
};

} // namespace varnel
