#pragma once

#include "fuzz_input.h"

#include <dbus/dbus.h>

#include <string>

namespace varnel::fuzz {

// Writers of D-Bus values chosen by a fuzzer's bytes. Everything written is valid D-Bus
// (libdbus refuses anything else), so every input reaches the receiver's own checks.

// One value of the single complete type signature; variants inside get types of their own.
void AppendValue(FuzzInput& in, DBusMessageIter* out, const std::string& signature, int depth);

// A single complete type of any shape, nested at most depth deep.
std::string AnyType(FuzzInput& in, int depth);

// One variant as a caller of the broker sends it: mostly the wire forms of a VARIANT
// (basic values, the (q) marker, the array with any element type, dimension count, bounds
// and data length, its data inline as (qa(iu)ay) or in a memfd with any seals as
// (qa(iu)h)), else a near miss of them or any other type.
void AppendWireVariant(FuzzInput& in, DBusMessageIter* out);

// Text that is valid UTF-8, as D-Bus strings must be.
std::string ValidText(FuzzInput& in, size_t maxLength);

} // namespace varnel::fuzz
