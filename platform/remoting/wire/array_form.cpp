/*
 * Moves an array's element type and bounds across the bus beside a data block whose size need not
 * match them, and builds a real array from such parts. WireOfArrayForm and ReadArrayForm are the
 * two directions of the wire value, and neither compares the block with the bounds.
 * DecodeArrayWrittenBy does the checking: the shape, then the size, then the block that fill
 * writes, and *value is set only once all have passed.
 */
#include "array_form.h"

#include "array_shape.h"
#include "wire_codec.h"
#include "wire_forms.h"

namespace varnel::remoting {
namespace {

QList<wire::Bound> WireBounds(std::span<const grid_changes::GridBound> bounds)
{
    QList<wire::Bound> wireBounds;
    for (const grid_changes::GridBound& bound : bounds)
        wireBounds.append({bound.lowerBound, bound.count});
    return wireBounds;
}

} // namespace

QVariant WireOfArrayForm(const ArrayForm& form)
{
    wire::RegisterWireTypes();
    return QVariant::fromValue(wire::Array{{form.elementType, WireBounds(form.bounds), form.data}, {}});
}

std::optional<ArrayForm> ReadArrayForm(const QVariant& wire)
{
    // A received structure arrives as a QDBusArgument still to be read; a QVariant straight from
    // WireOfArrayForm holds a wire::Array and gives nothing here.
    if (wire.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const auto argument = wire.value<QDBusArgument>();
    if (argument.currentSignature() != wire::kArraySignature)
        return std::nullopt;
    wire::RegisterWireTypes();
    wire::Array array;
    argument >> array;
    ArrayForm form{array.elementType, {}, std::move(array.data)};
    for (const wire::Bound& bound : array.bounds)
        form.bounds.push_back({bound.lowerBound, bound.count});
    return form;
}

HRESULT DecodeArrayWrittenBy(uint16_t elementType, std::span<const grid_changes::GridBound> bounds,
                             const std::function<HRESULT(std::span<std::byte>)>& fill, VARIANT* value)
{
    wire::Shape shape;
    if (const HRESULT hr = wire::CheckShape(elementType, WireBounds(bounds), &shape); FAILED(hr))
        return hr;
    // CheckShape limits the number of elements, so wider elements can still take more bytes than
    // kSharedLimit.
    if (shape.dataBytes > kSharedLimit)
        return E_MESSAGE_TOO_LARGE;
    SAFEARRAY* array = nullptr;
    // With no dimensions array stays null, and fill still runs, on an empty block.
    if (shape.dimensions != 0 && !(array = SafeArrayCreate(shape.elementType, shape.dimensions, shape.bounds)))
        return E_OUTOFMEMORY;
    void* data = array ? SafeArrayDataForWriting(array) : nullptr;
    if (array && !data) {
        SafeArrayDestroy(array);
        return E_OUTOFMEMORY;
    }
    const std::span block(static_cast<std::byte*>(data), static_cast<size_t>(shape.dataBytes));
    HRESULT hr = fill(block);
    if (SUCCEEDED(hr))
        hr = wire::CheckElements(shape, static_cast<const char*>(data));
    // Until SetArray hands it over, the array belongs to this function, so a failure has to
    // destroy it here.
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    wire::SetArray(shape, array, value);
    return S_OK;
}

} // namespace varnel::remoting
