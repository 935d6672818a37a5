#pragma once

#include "broker/variant.h"

#include <QVariant>

#include <cstddef>

namespace varnel::remoting {

// The one place where a VARIANT meets its D-Bus form (docs/dbus.md has the table):
//   VT_I2 n, VT_I4 i, VT_R8 d, VT_R4 d (widened; it comes back as VT_R8), VT_BSTR s,
//   VT_BOOL b, VT_UI1 y, VT_EMPTY (q) 0, VT_NULL (q) 1, and an array of a fixed-size
//   element type as (qa(iu)ay): element VARTYPE; (lower bound, count) for dimension 1..n;
//   the SAFEARRAY's data block, little-endian, dimension 1 fastest. An array variant that
//   holds no array has no bounds and no data.
// Anything else (objects, arrays of strings or variants) has no wire form: DISP_E_BADVARTYPE.

// libdbus aborts a process that sends an array over 64 MiB and stops reading a connection
// that holds more than 63 MiB, so the values of one call stay well below both.
inline constexpr size_t kInlineLimit = size_t{32} << 20;

// The wire form of value, as the QVariant to wrap in a QDBusVariant. *bytes accumulates
// the payload of one call; E_MESSAGE_TOO_LARGE once it passes kInlineLimit.
HRESULT EncodeVariant(const VARIANT& value, QVariant* wire, size_t* bytes);

// A received value (what a QDBusVariant holds) back into *value, which must be empty.
// Every field is checked first: an unknown type is DISP_E_BADVARTYPE, bounds that
// disagree with the data length or overflow are E_INVALIDARG, too much is
// E_MESSAGE_TOO_LARGE; *value then stays empty.
HRESULT DecodeVariant(const QVariant& wire, VARIANT* value, size_t* bytes);

} // namespace varnel::remoting
