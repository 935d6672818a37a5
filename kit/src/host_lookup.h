#pragma once

#include "bus_connection.h"

#include "varnel/picture.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace varnel::kit {

// A reference that a host took for this program: the host's unique name and the object's
// path. Whoever gets one gives it back with Release.
struct Reference {
    std::string host;
    std::string object;
};

// The newest picture of the host that started this program (its environment names it), or
// else of the class name's owner; throws Error NotRunning when there is none.
Reference LookupNewest(BusConnection& bus, std::chrono::milliseconds bound);
// The picture at entry's path in entry's host; throws NoSuchObject when it has gone.
Reference LookupEntry(BusConnection& bus, const PictureEntry& entry, std::chrono::milliseconds bound);
// Every host's entries (or those of the host that the daemon says runs as pid), newest
// first, each host asked at once and waited for at most 2 s; see Picture::Survey.
PictureListing Survey(BusConnection& bus, std::optional<uint32_t> pid);
// The pid in the daemon's answer to GetConnectionUnixProcessID; nullopt where it cannot
// tell: it says so with an error, or over TCP answers 0.
std::optional<uint32_t> ProcessIdOf(DBusMessage* reply);
// Gives a reference back, waiting for nothing.
void Release(BusConnection& bus, const Reference& reference);

} // namespace varnel::kit
