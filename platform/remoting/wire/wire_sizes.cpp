/*
 * Holds the size rules that encoding, decoding and weighing share, so that they count alike.
 * Account enforces the inline limit, while WeightOfWireForm only measures.
 */
#include "wire_sizes.h"

#include "wire_codec.h"
#include "wire_forms.h"

namespace varnel::remoting {
namespace wire {

uint32_t FixedElementSize(VARTYPE type)
{
    return type == VT_BSTR || type == VT_VARIANT ? 0 : SafeArrayElementSize(type);
}

uint64_t ArrayPayload(size_t dimensions, uint64_t dataBytes)
{
    // A Bound is 8 bytes: 100 by 50 elements of VT_I2 count 10000 + 2 * 8 = 10016.
    return dataBytes + dimensions * sizeof(Bound);
}

uint64_t StringPayload(size_t units)
{
    return uint64_t{units} * 3;
}

HRESULT Account(uint64_t payload, size_t* bytes)
{
    // The first test keeps the subtraction from wrapping below zero. With 30 MiB counted, 2 MiB
    // more just fits the 32 MiB and 3 MiB is refused.
    if (payload > kInlineLimit || *bytes > kInlineLimit - payload)
        return E_MESSAGE_TOO_LARGE;
    *bytes += payload;
    return S_OK;
}

} // namespace wire

std::optional<CallWeight> WeightOfWireForm(const QVariant& wire)
{
    // The element type (or the marker) is a 16-bit number.
    constexpr uint64_t kTypeBytes = 2;
    const QMetaType type = wire.metaType();
    if (type == QMetaType::fromType<wire::Array>()) {
        const auto form = wire.value<wire::Array>();
        return CallWeight{kTypeBytes + wire::ArrayPayload(form.bounds.size(), static_cast<uint64_t>(form.data.size())),
                          0, 0};
    }
    if (type == QMetaType::fromType<wire::SharedArray>()) {
        const auto form = wire.value<wire::SharedArray>();
        CallWeight weight = WeighDescriptor(form.data.fileDescriptor());
        // Passes 0 data bytes because the block is not inline; WeighDescriptor has already
        // supplied the descriptor's part.
        weight.bytes += kTypeBytes + wire::ArrayPayload(form.bounds.size(), 0);
        return weight;
    }
    if (type == QMetaType::fromType<wire::Marker>())
        return CallWeight{kTypeBytes, 0, 0};
    return std::nullopt;
}

} // namespace varnel::remoting
