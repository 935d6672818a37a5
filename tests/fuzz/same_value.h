#pragma once

#include <dbus/dbus.h>

namespace varnel::fuzz {

// Whether the two iterators hold the same values from their positions to their ends:
// the same types, containers and signatures, and the same bits in every basic value.
bool SameValues(DBusMessageIter* a, DBusMessageIter* b);

} // namespace varnel::fuzz
