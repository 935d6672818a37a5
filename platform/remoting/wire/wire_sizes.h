#pragma once

#include "call_weight.h"

#include "broker/variant.h"

#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace varnel::remoting {

// The weight of a wire form that EncodeVariant made in this process, which QtDBus marshals
// only as it sends it; nothing for any other value.
std::optional<CallWeight> WeightOfWireForm(const QVariant& wire);

namespace wire {

// Element types whose data block can travel as bytes (the size of one element): all but
// strings and variants, whose elements are pointers, which have 0.
uint32_t FixedElementSize(VARTYPE type);

// What an array counts against the limit, the same on both sides: its data block and its
// bounds, so that whatever a server accepts it can send back.
uint64_t ArrayPayload(size_t dimensions, uint64_t dataBytes);

// A string counts as its longest UTF-8 form: three bytes for each UTF-16 unit.
uint64_t StringPayload(size_t units);

// Adds payload to the inline bytes of one call, *bytes; E_MESSAGE_TOO_LARGE, leaving it as
// it was, once they would pass kInlineLimit.
HRESULT Account(uint64_t payload, size_t* bytes);

} // namespace wire
} // namespace varnel::remoting
