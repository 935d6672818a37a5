#pragma once

#include "broker/safearray.h"
#include "broker/variant.h"

#include <QVariant>

#include <cstddef>
#include <cstdint>

namespace varnel::remoting {

// The one place where a VARIANT meets its D-Bus form (docs/dbus.md has the table):
//   VT_I2 n, VT_I4 i, VT_R8 d, VT_R4 d (widened; it comes back as VT_R8), VT_BSTR s,
//   VT_BOOL b, VT_UI1 y, VT_EMPTY (q) 0, VT_NULL (q) 1, and an array of a fixed-size
//   element type as (qa(iu)ay): element VARTYPE; (lower bound, count) for dimension 1..n;
//   the SAFEARRAY's data block, little-endian, dimension 1 fastest. An array variant that
//   holds no array has no bounds and no data. A large array may travel instead as
//   (qa(iu)h): the same type and bounds, and the data block in a sealed memfd of exactly
//   its size (broker/sealed_memory), which the receiver checks before it maps it.
// Anything else (objects, arrays of strings or variants) has no wire form: DISP_E_BADVARTYPE.
// The structures are in wire_forms.h, arrays in array_values.h and their checks in
// array_shape.h, sizes in wire_sizes.h, the form a change-put carries in array_form.h.

// What a value counts against a limit, the same when it is sent and when it is received:
// an array its data block and 8 bytes for each bound, a string 3 bytes for each UTF-16 unit.

// libdbus aborts a process that sends an array over 64 MiB and stops reading a connection
// that holds more than 63 MiB, so the inline values of one call stay well below both.
inline constexpr size_t kInlineLimit = size_t{32} << 20;
// The most data one array in shared memory may hold (its few bounds are not counted): an
// array of exactly 1 GiB is allowed.
inline constexpr size_t kSharedLimit = size_t{1} << 30;
// Arrays that count at least this much go into shared memory where the transport allows: the
// size past which an array's copies share sealed memory.
inline constexpr size_t kSharedThreshold = kSafeArraySealedThreshold;

// Invoke's flag by which a caller says it takes its result in shared memory; the server
// answers inline without it.
inline constexpr uint16_t kResultInSharedMemory = 0x1000;

// Whether a value may be sent in shared memory: only over a connection that passes file
// descriptors, to a peer that reads them.
enum class Transport { Inline, SharedMemory };

// The wire form of value, as the QVariant to wrap in a QDBusVariant. *bytes accumulates
// the inline payload of one call; E_MESSAGE_TOO_LARGE once it passes kInlineLimit, or
// once one array's data passes kSharedLimit.
HRESULT EncodeVariant(const VARIANT& value, QVariant* wire, size_t* bytes, Transport transport = Transport::Inline);

// A received value (what a QDBusVariant holds) back into *value, which must be empty.
// Every field is checked first: an unknown type is DISP_E_BADVARTYPE, bounds that
// disagree with the data length or overflow are E_INVALIDARG, as is shared memory without
// every seal, of another size than its bounds say, or empty; too much is
// E_MESSAGE_TOO_LARGE; *value then stays empty. Either form is taken from any peer.
HRESULT DecodeVariant(const QVariant& wire, VARIANT* value, size_t* bytes);

// The two steps of DecodeVariant apart, for the thread that takes a call (decode_ahead.h):
// a received value with an inline array's data block copied out of its message, the one
// copy that weighing and decoding then read; any other value as it is.
QVariant ReadOutOfMessage(const QVariant& wire);
// A value that DecodeVariant then only copies (an array in sealed memory: a new mapping),
// with the outcome of decoding wire, or wire itself when it was not read out of a message.
QVariant DecodeAhead(const QVariant& wire);

} // namespace varnel::remoting
