#include "wire_codec.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QList>

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace varnel::remoting {

// The data block travels as the SAFEARRAY holds it; a big-endian host would have to swap.
static_assert(std::endian::native == std::endian::little, "the wire form of an array is little-endian");

namespace wire {

struct Bound {
    int32_t lowerBound = 0;
    uint32_t count = 0;
};

// (qa(iu)ay) with the data block inline, (qa(iu)h) with it in a sealed memfd.
template <typename Data>
struct ArrayOf {
    uint16_t elementType = VT_EMPTY;
    QList<Bound> bounds;
    Data data;
};
// data may be a view of source's block, which it then keeps alive for as long as any copy
// of the wire form lives: QtDBus reads the view only as it marshals the message.
struct Array : ArrayOf<QByteArray> {
    std::shared_ptr<const Variant> source;
};
using SharedArray = ArrayOf<QDBusUnixFileDescriptor>;

// A received value decoded ahead of its answer, shared by the copies of its message.
struct Decoded {
    HRESULT hr = S_OK;
    std::shared_ptr<const Variant> value;
    size_t bytes = 0;
};

// (q): VT_EMPTY or VT_NULL, which D-Bus has no value for.
struct Marker {
    uint16_t type = VT_EMPTY;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Bound& bound)
{
    argument.beginStructure();
    argument << bound.lowerBound << bound.count;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Bound& bound)
{
    argument.beginStructure();
    argument >> bound.lowerBound >> bound.count;
    argument.endStructure();
    return argument;
}

template <typename Data>
QDBusArgument& operator<<(QDBusArgument& argument, const ArrayOf<Data>& array)
{
    argument.beginStructure();
    argument << array.elementType << array.bounds << array.data;
    argument.endStructure();
    return argument;
}

template <typename Data>
const QDBusArgument& operator>>(const QDBusArgument& argument, ArrayOf<Data>& array)
{
    argument.beginStructure();
    argument >> array.elementType >> array.bounds >> array.data;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Marker& marker)
{
    argument.beginStructure();
    argument << marker.type;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Marker& marker)
{
    argument.beginStructure();
    argument >> marker.type;
    argument.endStructure();
    return argument;
}

} // namespace wire
} // namespace varnel::remoting

Q_DECLARE_METATYPE(varnel::remoting::wire::Bound)
Q_DECLARE_METATYPE(varnel::remoting::wire::Array)
Q_DECLARE_METATYPE(varnel::remoting::wire::SharedArray)
Q_DECLARE_METATYPE(varnel::remoting::wire::Marker)
Q_DECLARE_METATYPE(varnel::remoting::wire::Decoded)

namespace varnel::remoting {
namespace {

const QString kArraySignature = QStringLiteral("(qa(iu)ay)");
const QString kSharedArraySignature = QStringLiteral("(qa(iu)h)");
const QString kMarkerSignature = QStringLiteral("(q)");

void RegisterWireTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<wire::Bound>();
        qDBusRegisterMetaType<QList<wire::Bound>>();
        qDBusRegisterMetaType<wire::Array>();
        qDBusRegisterMetaType<wire::SharedArray>();
        qDBusRegisterMetaType<wire::Marker>();
    });
}

// Element types whose data block can travel as bytes: all but strings and variants, whose
// elements are pointers.
uint32_t FixedElementSize(VARTYPE type)
{
    return type == VT_BSTR || type == VT_VARIANT ? 0 : SafeArrayElementSize(type);
}

// What an array counts against the limit, the same on both sides: its data block and its
// bounds, so that whatever a server accepts it can send back.
uint64_t ArrayPayload(size_t dimensions, uint64_t dataBytes)
{
    return dataBytes + dimensions * sizeof(wire::Bound);
}

// A string counts as its longest UTF-8 form: three bytes for each UTF-16 unit.
uint64_t StringPayload(size_t units)
{
    return uint64_t{units} * 3;
}

HRESULT Account(uint64_t payload, size_t* bytes)
{
    if (payload > kInlineLimit || *bytes > kInlineLimit - payload)
        return E_MESSAGE_TOO_LARGE;
    *bytes += payload;
    return S_OK;
}

// The data block's sealed memfd, which the QDBusUnixFileDescriptor then owns: the one the
// array maps where it has not been written, so that nothing is copied.
HRESULT ShareData(const SAFEARRAY& array, uint64_t size, wire::SharedArray* form)
{
    if (size > kSharedLimit)
        return E_MESSAGE_TOO_LARGE;
    const int fd = SafeArraySealedMemfd(&array);
    if (fd < 0)
        return E_OUTOFMEMORY;
    form->data.giveFileDescriptor(fd);
    return S_OK;
}

// Dimension 1 first, as the wire lists them.
QList<wire::Bound> WireBounds(const SAFEARRAY& array)
{
    QList<wire::Bound> bounds;
    for (uint32_t dimension = 1; dimension <= array.cDims; ++dimension) {
        const SAFEARRAYBOUND& bound = array.rgsabound[array.cDims - dimension];
        bounds.append({bound.lLbound, bound.cElements});
    }
    return bounds;
}

// The data block travels as a view of a copy of the array that the wire form holds: a copy
// of a large array maps its sealed pages instead of copying the bytes, so the block is
// copied once, into the message, as for any sender.
HRESULT ViewData(const VARIANT& value, uint64_t size, wire::Array* form)
{
    auto source = std::make_shared<const Variant>(value);
    if (source->vt != value.vt)
        return E_OUTOFMEMORY;
    form->data = QByteArray::fromRawData(static_cast<const char*>(source->parray->pvData), static_cast<qsizetype>(size));
    form->source = std::move(source);
    return S_OK;
}

HRESULT EncodeArray(const VARIANT& value, QVariant* wire, size_t* bytes, Transport transport)
{
    const auto elementType = static_cast<VARTYPE>(value.vt & VT_TYPEMASK);
    const SAFEARRAY* array = value.parray;
    if (FixedElementSize(elementType) == 0)
        return DISP_E_BADVARTYPE;
    wire::Array form;
    form.elementType = elementType;
    if (array) {
        VARTYPE stored = VT_EMPTY;
        if (FAILED(SafeArrayGetVartype(array, &stored)) || stored != elementType)
            return DISP_E_BADVARTYPE;
        const uint64_t size = SafeArrayElementCount(array) * array->cbElements;
        form.bounds = WireBounds(*array);
        if (transport == Transport::SharedMemory && ArrayPayload(array->cDims, size) >= kSharedThreshold) {
            wire::SharedArray shared{elementType, form.bounds, {}};
            if (const HRESULT hr = ShareData(*array, size, &shared); FAILED(hr))
                return hr;
            *wire = QVariant::fromValue(shared);
            return S_OK;
        }
        if (const HRESULT hr = Account(ArrayPayload(array->cDims, size), bytes); FAILED(hr))
            return hr;
        if (const HRESULT hr = ViewData(value, size, &form); FAILED(hr))
            return hr;
    }
    *wire = QVariant::fromValue(form);
    return S_OK;
}

HRESULT EncodeDirect(const VARIANT& value, QVariant* wire, size_t* bytes, Transport transport)
{
    if (value.vt & VT_ARRAY)
        return EncodeArray(value, wire, bytes, transport);
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: *wire = QVariant::fromValue(wire::Marker{value.vt}); return S_OK;
    case VT_I2: *wire = QVariant::fromValue(static_cast<short>(value.iVal)); return S_OK;
    case VT_I4: *wire = QVariant::fromValue(static_cast<int>(value.lVal)); return S_OK;
    case VT_R4: *wire = QVariant::fromValue(static_cast<double>(value.fltVal)); return S_OK;
    case VT_R8: *wire = QVariant::fromValue(value.dblVal); return S_OK;
    case VT_BOOL: *wire = QVariant::fromValue(value.boolVal != VARIANT_FALSE); return S_OK;
    case VT_UI1: *wire = QVariant::fromValue(static_cast<uchar>(value.bVal)); return S_OK;
    case VT_BSTR: {
        const uint32_t length = SysStringLen(value.bstrVal);
        if (const HRESULT hr = Account(StringPayload(length), bytes); FAILED(hr))
            return hr;
        *wire = QString::fromUtf16(value.bstrVal, length);
        return S_OK;
    }
    default: return DISP_E_BADVARTYPE;
    }
}

// A VARIANT_BOOL is VARIANT_TRUE or VARIANT_FALSE; nothing else may come in.
bool HoldsOnlyBooleans(const char* data, size_t size)
{
    for (size_t i = 0; i + 1 < size; i += 2) {
        VARIANT_BOOL value = 0;
        std::memcpy(&value, data + i, sizeof value);
        if (value != VARIANT_TRUE && value != VARIANT_FALSE)
            return false;
    }
    return true;
}

// The checked shape of a received array: its SAFEARRAY bounds and the size of its data.
struct Shape {
    VARTYPE elementType = VT_EMPTY;
    uint32_t dimensions = 0;
    SAFEARRAYBOUND bounds[kSafeArrayMaxDimensions];
    uint64_t dataBytes = 0;
};

HRESULT CheckShape(uint16_t elementType, const QList<wire::Bound>& bounds, Shape* shape)
{
    const uint32_t elementSize = FixedElementSize(elementType);
    if (elementSize == 0)
        return DISP_E_BADVARTYPE;
    if (bounds.size() > kSafeArrayMaxDimensions)
        return E_INVALIDARG;
    shape->elementType = elementType;
    shape->dimensions = static_cast<uint32_t>(bounds.size());
    uint64_t count = 1;
    for (uint32_t d = 0; d < shape->dimensions; ++d) {
        const wire::Bound& bound = bounds[d];
        if (int64_t{bound.lowerBound} + bound.count - 1 > std::numeric_limits<int32_t>::max())
            return E_INVALIDARG;
        if (bound.count != 0 && count > kSharedLimit / bound.count)
            return E_INVALIDARG;
        count *= bound.count;
        shape->bounds[d] = {bound.count, bound.lowerBound};
    }
    shape->dataBytes = shape->dimensions == 0 ? 0 : count * elementSize;
    return S_OK;
}

HRESULT CheckElements(const Shape& shape, const char* data)
{
    if (shape.elementType == VT_BOOL && !HoldsOnlyBooleans(data, static_cast<size_t>(shape.dataBytes)))
        return E_INVALIDARG;
    return S_OK;
}

void SetArray(const Shape& shape, SAFEARRAY* array, VARIANT* value)
{
    value->vt = static_cast<VARTYPE>(VT_ARRAY | shape.elementType);
    value->parray = array;
}

// A large block goes straight into sealed memory, where the receiver's copy of it (an
// object's on put) would put it anyway: one copy of the bytes instead of two, into pages
// prepared in the background.
SAFEARRAY* ReceivedArray(const Shape& shape, const QByteArray& data)
{
    const auto size = static_cast<size_t>(shape.dataBytes);
    if (size >= kSafeArraySealedThreshold)
        if (SAFEARRAY* sealed = SafeArrayCreateSealedCopy(shape.elementType, shape.dimensions, shape.bounds, data.constData(), size))
            return sealed;
    SAFEARRAY* array = SafeArrayCreate(shape.elementType, shape.dimensions, shape.bounds);
    if (array && size != 0)
        std::memcpy(array->pvData, data.constData(), size);
    return array;
}

HRESULT DecodeArray(const wire::Array& form, VARIANT* value, size_t* bytes)
{
    Shape shape;
    if (const HRESULT hr = CheckShape(form.elementType, form.bounds, &shape); FAILED(hr))
        return hr;
    if (const HRESULT hr = Account(ArrayPayload(shape.dimensions, static_cast<uint64_t>(form.data.size())), bytes);
        FAILED(hr))
        return hr;
    if (shape.dataBytes != static_cast<uint64_t>(form.data.size()))
        return E_INVALIDARG;
    if (const HRESULT hr = CheckElements(shape, form.data.constData()); FAILED(hr))
        return hr;
    SAFEARRAY* array = nullptr;
    if (shape.dimensions != 0 && !(array = ReceivedArray(shape, form.data)))
        return E_OUTOFMEMORY;
    SetArray(shape, array, value);
    return S_OK;
}

// The new SAFEARRAY's data block is a private mapping of the sender's sealed pages: nothing
// is copied until the receiver writes to it, and sending it on sends the same memfd.
HRESULT DecodeSharedArray(const wire::SharedArray& form, VARIANT* value)
{
    Shape shape;
    if (const HRESULT hr = CheckShape(form.elementType, form.bounds, &shape); FAILED(hr))
        return hr;
    if (shape.dataBytes == 0 || !form.data.isValid())
        return E_INVALIDARG;
    if (shape.dataBytes > kSharedLimit)
        return E_MESSAGE_TOO_LARGE;
    SAFEARRAY* array = nullptr;
    if (const HRESULT hr = SafeArrayCreateOverSealedMemfd(shape.elementType, shape.dimensions, shape.bounds,
                                                          form.data.fileDescriptor(), &array);
        FAILED(hr))
        return hr;
    if (const HRESULT hr = CheckElements(shape, static_cast<const char*>(array->pvData)); FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    SetArray(shape, array, value);
    return S_OK;
}

HRESULT DecodeStructure(const QDBusArgument& argument, VARIANT* value, size_t* bytes)
{
    const QString signature = argument.currentSignature();
    if (signature == kArraySignature) {
        wire::Array form;
        argument >> form;
        return DecodeArray(form, value, bytes);
    }
    if (signature == kSharedArraySignature) {
        wire::SharedArray form;
        argument >> form;
        return DecodeSharedArray(form, value);
    }
    if (signature == kMarkerSignature) {
        wire::Marker marker;
        argument >> marker;
        if (marker.type != VT_EMPTY && marker.type != VT_NULL)
            return DISP_E_BADVARTYPE;
        value->vt = marker.type;
        return S_OK;
    }
    return DISP_E_BADVARTYPE;
}

HRESULT DecodeString(const QString& text, VARIANT* value, size_t* bytes)
{
    if (const HRESULT hr = Account(StringPayload(static_cast<size_t>(text.size())), bytes); FAILED(hr))
        return hr;
    value->bstrVal = SysAllocString({reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())});
    if (!value->bstrVal)
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    return S_OK;
}

// A value decoded ahead fails as it did then, or counts as it did and is copied.
HRESULT AdoptDecoded(const wire::Decoded& decoded, VARIANT* value, size_t* bytes)
{
    if (FAILED(decoded.hr))
        return decoded.hr;
    if (const HRESULT hr = Account(decoded.bytes, bytes); FAILED(hr))
        return hr;
    return VariantCopy(value, decoded.value.get());
}

} // namespace

HRESULT EncodeVariant(const VARIANT& value, QVariant* wire, size_t* bytes, Transport transport)
{
    RegisterWireTypes();
    if (!(value.vt & VT_BYREF))
        return EncodeDirect(value, wire, bytes, transport);
    Variant direct;
    if (const HRESULT hr = VariantCopyInd(&direct, &value); FAILED(hr))
        return hr;
    return EncodeDirect(direct, wire, bytes, transport);
}

HRESULT DecodeVariant(const QVariant& wire, VARIANT* value, size_t* bytes)
{
    RegisterWireTypes();
    VariantInit(value);
    switch (wire.metaType().id()) {
    case QMetaType::Short: value->vt = VT_I2; value->iVal = wire.value<short>(); return S_OK;
    case QMetaType::Int: value->vt = VT_I4; value->lVal = wire.toInt(); return S_OK;
    case QMetaType::Double: value->vt = VT_R8; value->dblVal = wire.toDouble(); return S_OK;
    case QMetaType::Bool: value->vt = VT_BOOL; value->boolVal = wire.toBool() ? VARIANT_TRUE : VARIANT_FALSE; return S_OK;
    case QMetaType::UChar: value->vt = VT_UI1; value->bVal = wire.value<uchar>(); return S_OK;
    case QMetaType::QString: return DecodeString(wire.toString(), value, bytes);
    default: break;
    }
    if (wire.metaType() == QMetaType::fromType<QDBusArgument>())
        return DecodeStructure(wire.value<QDBusArgument>(), value, bytes);
    if (wire.metaType() == QMetaType::fromType<wire::Array>())
        return DecodeArray(wire.value<wire::Array>(), value, bytes);
    if (wire.metaType() == QMetaType::fromType<wire::Decoded>())
        return AdoptDecoded(wire.value<wire::Decoded>(), value, bytes);
    return DISP_E_BADVARTYPE;
}

QVariant ReadOutOfMessage(const QVariant& wire)
{
    RegisterWireTypes();
    if (wire.metaType() != QMetaType::fromType<QDBusArgument>())
        return wire;
    const auto argument = wire.value<QDBusArgument>();
    if (argument.currentSignature() != kArraySignature)
        return wire;
    wire::Array form;
    argument >> form;
    return QVariant::fromValue(form);
}

QVariant DecodeAhead(const QVariant& wire)
{
    if (wire.metaType() != QMetaType::fromType<wire::Array>())
        return wire;
    auto value = std::make_shared<Variant>();
    wire::Decoded decoded;
    decoded.hr = DecodeVariant(wire, value.get(), &decoded.bytes);
    decoded.value = std::move(value);
    return QVariant::fromValue(decoded);
}

std::optional<CallWeight> WeightOfWireForm(const QVariant& wire)
{
    // The element type (or the marker) is a 16-bit number.
    constexpr uint64_t kTypeBytes = 2;
    const QMetaType type = wire.metaType();
    if (type == QMetaType::fromType<wire::Array>()) {
        const auto form = wire.value<wire::Array>();
        return CallWeight{kTypeBytes + ArrayPayload(form.bounds.size(), static_cast<uint64_t>(form.data.size())), 0, 0};
    }
    if (type == QMetaType::fromType<wire::SharedArray>()) {
        const auto form = wire.value<wire::SharedArray>();
        CallWeight weight = WeighDescriptor(form.data.fileDescriptor());
        weight.bytes += kTypeBytes + ArrayPayload(form.bounds.size(), 0);
        return weight;
    }
    if (type == QMetaType::fromType<wire::Marker>())
        return CallWeight{kTypeBytes, 0, 0};
    return std::nullopt;
}

QVariant WireOfArrayForm(const ArrayForm& form)
{
    RegisterWireTypes();
    wire::Array array{form.elementType, {}, form.data};
    for (const grid_changes::GridBound& bound : form.bounds)
        array.bounds.append({bound.lowerBound, bound.count});
    return QVariant::fromValue(array);
}

std::optional<ArrayForm> ReadArrayForm(const QVariant& wire)
{
    if (wire.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const auto argument = wire.value<QDBusArgument>();
    if (argument.currentSignature() != kArraySignature)
        return std::nullopt;
    RegisterWireTypes();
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
    QList<wire::Bound> wireBounds;
    for (const grid_changes::GridBound& bound : bounds)
        wireBounds.append({bound.lowerBound, bound.count});
    Shape shape;
    if (const HRESULT hr = CheckShape(elementType, wireBounds, &shape); FAILED(hr))
        return hr;
    if (shape.dataBytes > kSharedLimit)
        return E_MESSAGE_TOO_LARGE;
    SAFEARRAY* array = nullptr;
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
        hr = CheckElements(shape, static_cast<const char*>(data));
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
    }
    SetArray(shape, array, value);
    return S_OK;
}

} // namespace varnel::remoting
