#pragma once

#include "bus_message.h"

#include "varnel/grid.h"

#include <cstdint>
#include <span>

namespace varnel::kit {

// ImageData's member number in the host's type library, as docs/dbus.md gives it.
inline constexpr dbus_int32_t kImageDataId = 0x68030000;

// How a grid travels: its cells in a sealed memfd (the form "(qa(iu)h)") where the
// connection passes descriptors and the grid holds at least kSharedMemoryBytes, else inline
// ("(qa(iu)ay)"), as docs/dbus.md describes both.
inline constexpr size_t kSharedMemoryBytes = 32 * 1024;
inline constexpr size_t kInlineLimit = 32 * 1024 * 1024;
inline constexpr size_t kSharedMemoryLimit = size_t(1) << 30;

// Invoke's property get of ImageData, its result asked in shared memory when it may come so.
Message GridGetCall(const std::string& host, const std::string& object, bool sharedMemory);
// Invoke's property put of ImageData with grid; throws Error TooLarge over the limits,
// Refused when no memory can be sealed.
Message GridPutCall(const std::string& host, const std::string& object, const Grid& grid, bool sharedMemory);
// PutChanges of ImageData: grid's bounds, and as its data changes, the grid's cells XORed
// with those of the grid whose version is base, compressed (docs/dbus.md); throws Error
// TooLarge when changes are more than a call carries inline.
Message GridChangesCall(const std::string& host, const std::string& object, uint64_t base, const Grid& grid,
                        std::span<const std::byte> changes);
// The grid as a put sends it: where it travels in shared memory, over the sealed block the
// put sends (the grid's own when nobody wrote it), else a copy; so that remembering what
// was sent costs no copy of a large grid. Throws as GridPutCall does.
Grid GridAsSent(const Grid& grid, bool sharedMemory);
// The grid of a get's reply, its cells from (0, 0) on; throws Error NotAGrid when it holds no
// picture's grid (ErrorKind says which), Refused for sealed memory that a receiver must
// refuse, TooLarge over the limits.
Grid GridOfReply(DBusMessage* reply);

} // namespace varnel::kit
