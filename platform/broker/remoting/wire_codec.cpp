/*
 * Converts VARIANTs to the QVariants that QtDBus sends, and back. Simple values become native
 * D-Bus types; arrays and the empty and null values travel as small structures declared here,
 * recognised on arrival by their signature. Strings and arrays add their size to a running total
 * that the caller passes in, and conversion stops with E_MESSAGE_TOO_LARGE when kInlineLimit would
 * be passed. Decoding sets the type of the result only after its checks have succeeded, so a
 * failed decode leaves VT_EMPTY.
 */
#include "wire_codec.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QList>

#include <bit>
#include <cstring>
#include <limits>
#include <mutex>

namespace varnel::remoting {

// The data block travels as the SAFEARRAY holds it; a big-endian host would have to swap.
static_assert(std::endian::native == std::endian::little, "the wire form of an array is little-endian");

namespace wire {

struct Bound {
    int32_t lowerBound = 0;
    uint32_t count = 0;
};

// (qa(iu)ay)
struct Array {
    uint16_t elementType = VT_EMPTY;
    // One entry for each dimension, the first dimension first; an empty list stands for a null
    // SAFEARRAY pointer of the given element type.
    QList<Bound> bounds;
    QByteArray data;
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

QDBusArgument& operator<<(QDBusArgument& argument, const Array& array)
{
    argument.beginStructure();
    argument << array.elementType << array.bounds << array.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Array& array)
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

// The macro specialises a global Qt template, so the namespace is closed for it here and opened
// again below.
Q_DECLARE_METATYPE(varnel::remoting::wire::Bound)
Q_DECLARE_METATYPE(varnel::remoting::wire::Array)
Q_DECLARE_METATYPE(varnel::remoting::wire::Marker)

namespace varnel::remoting {
namespace {

// DecodeStructure tells the structures apart by these texts, so they must follow the fields that
// the operators above write: a reordered or added field needs the same change here.
const QString kArraySignature = QStringLiteral("(qa(iu)ay)");
const QString kMarkerSignature = QStringLiteral("(q)");

// QtDBus can write a custom type only after it is registered, and the list needs its own entry
// because the bounds are written as an array. EncodeVariant and DecodeVariant both call this
// first; call_once lets threads race for the first call.
void RegisterWireTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<wire::Bound>();
        qDBusRegisterMetaType<QList<wire::Bound>>();
        qDBusRegisterMetaType<wire::Array>();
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
    // A 3 by 4 array of VT_R8 counts 12 * 8 = 96 bytes of data and 2 * 8 = 16 for its bounds, 112
    // in all.
    return dataBytes + dimensions * sizeof(wire::Bound);
}

// A string counts as its longest UTF-8 form: three bytes for each UTF-16 unit.
uint64_t StringPayload(size_t units)
{
    // Ten units count as 30 bytes. A surrogate pair takes four bytes in UTF-8 and counts as six,
    // so the figure is never too low.
    return uint64_t{units} * 3;
}

HRESULT Account(uint64_t payload, size_t* bytes)
{
    // The first test keeps the subtraction in the second from going below zero, and comparing this
    // way avoids a sum that could overflow. A refused payload leaves *bytes as it was.
    if (payload > kInlineLimit || *bytes > kInlineLimit - payload)
        return E_MESSAGE_TOO_LARGE;
    *bytes += payload;
    return S_OK;
}

HRESULT EncodeArray(VARTYPE elementType, const SAFEARRAY* array, QVariant* wire, size_t* bytes)
{
    if (FixedElementSize(elementType) == 0)
        return DISP_E_BADVARTYPE;
    wire::Array form;
    form.elementType = elementType;
    if (array) {
        VARTYPE stored = VT_EMPTY;
        // The element type sent comes from the VARIANT, but the size of the block comes from the
        // array, so the two must agree or the receiver would misread the data.
        if (FAILED(SafeArrayGetVartype(array, &stored)) || stored != elementType)
            return DISP_E_BADVARTYPE;
        const uint64_t size = SafeArrayElementCount(array) * array->cbElements;
        if (const HRESULT hr = Account(ArrayPayload(array->cDims, size), bytes); FAILED(hr))
            return hr;
        // rgsabound holds the dimensions in reverse: with two, dimension 1 is read from
        // rgsabound[1] and dimension 2 from rgsabound[0]. SafeArrayCreate in DecodeArray takes
        // them in this forward order.
        for (uint32_t dimension = 1; dimension <= array->cDims; ++dimension) {
            const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - dimension];
            form.bounds.append({bound.lLbound, bound.cElements});
        }
        form.data = QByteArray(static_cast<const char*>(array->pvData), static_cast<qsizetype>(size));
    }
    *wire = QVariant::fromValue(form);
    return S_OK;
}

HRESULT EncodeDirect(const VARIANT& value, QVariant* wire, size_t* bytes)
{
    if (value.vt & VT_ARRAY)
        return EncodeArray(static_cast<VARTYPE>(value.vt & VT_TYPEMASK), value.parray, wire, bytes);
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL: *wire = QVariant::fromValue(wire::Marker{value.vt}); return S_OK;
    case VT_I2: *wire = QVariant::fromValue(static_cast<short>(value.iVal)); return S_OK;
    case VT_I4: *wire = QVariant::fromValue(static_cast<int>(value.lVal)); return S_OK;
    // D-Bus has no single-precision type, so a VT_R4 arrives as a VT_R8 of the same value.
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
bool HoldsOnlyBooleans(const QByteArray& data)
{
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        VARIANT_BOOL value = 0;
        std::memcpy(&value, data.constData() + i, sizeof value);
        if (value != VARIANT_TRUE && value != VARIANT_FALSE)
            return false;
    }
    return true;
}

// Checks every field of a received array before anything is allocated.
HRESULT DecodeArray(const wire::Array& form, VARIANT* value, size_t* bytes)
{
    const VARTYPE elementType = form.elementType;
    const uint32_t elementSize = FixedElementSize(elementType);
    if (elementSize == 0)
        return DISP_E_BADVARTYPE;
    const auto dimensions = static_cast<uint32_t>(form.bounds.size());
    if (dimensions > kSafeArrayMaxDimensions)
        return E_INVALIDARG;
    if (const HRESULT hr = Account(ArrayPayload(dimensions, static_cast<uint64_t>(form.data.size())), bytes);
        FAILED(hr))
        return hr;
    if (dimensions == 0) {
        if (!form.data.isEmpty())
            return E_INVALIDARG;
        value->vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
        value->parray = nullptr;
        return S_OK;
    }
    SAFEARRAYBOUND bounds[kSafeArrayMaxDimensions];
    uint64_t count = 1;
    for (uint32_t d = 0; d < dimensions; ++d) {
        const wire::Bound& bound = form.bounds[d];
        // The highest index must fit in 32 bits: a lower bound of 2147483647 allows one element
        // and refuses two. The sum is done in 64 bits so that it cannot wrap.
        if (int64_t{bound.lowerBound} + bound.count - 1 > std::numeric_limits<int32_t>::max())
            return E_INVALIDARG;
        // Dividing the limit keeps the product at or below kInlineLimit without overflow. A count
        // of 0 skips the division and makes the whole product 0, after which only an empty data
        // block passes.
        if (bound.count != 0 && count > kInlineLimit / bound.count)
            return E_INVALIDARG;
        count *= bound.count;
        bounds[d] = {bound.count, bound.lowerBound};
    }
    if (count * elementSize != static_cast<uint64_t>(form.data.size()))
        return E_INVALIDARG;
    if (elementType == VT_BOOL && !HoldsOnlyBooleans(form.data))
        return E_INVALIDARG;
    SAFEARRAY* array = SafeArrayCreate(elementType, dimensions, bounds);
    if (!array)
        return E_OUTOFMEMORY;
    if (!form.data.isEmpty())
        std::memcpy(array->pvData, form.data.constData(), static_cast<size_t>(form.data.size()));
    value->vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    value->parray = array;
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
    // Set last: if the allocation fails, the value is still VT_EMPTY and the caller has nothing to
    // clear.
    value->vt = VT_BSTR;
    return S_OK;
}

} // namespace

HRESULT EncodeVariant(const VARIANT& value, QVariant* wire, size_t* bytes)
{
    RegisterWireTypes();
    if (!(value.vt & VT_BYREF))
        return EncodeDirect(value, wire, bytes);
    // VariantCopyInd follows the reference into a temporary. EncodeDirect copies strings and data
    // blocks out of it, so nothing in wire points into direct after the return.
    Variant direct;
    if (const HRESULT hr = VariantCopyInd(&direct, &value); FAILED(hr))
        return hr;
    return EncodeDirect(direct, wire, bytes);
}

HRESULT DecodeVariant(const QVariant& wire, VARIANT* value, size_t* bytes)
{
    RegisterWireTypes();
    // VariantInit does not free what value held before, so the caller must pass one with nothing
    // left to release.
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
    // QtDBus hands over a received structure as a QDBusArgument still to be read, so arrays and
    // markers both arrive here.
    if (wire.metaType() == QMetaType::fromType<QDBusArgument>())
        return DecodeStructure(wire.value<QDBusArgument>(), value, bytes);
    return DISP_E_BADVARTYPE;
}

} // namespace varnel::remoting
