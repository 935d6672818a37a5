/*
 * Translates single VARIANTs to and from the QVariants that QtDBus carries. Going out,
 * EncodeVariant resolves a reference and EncodeDirect picks the form by type; coming in,
 * DecodeVariant picks the branch by the QVariant's metatype, and for a structure still inside its
 * message by the D-Bus signature. ReadOutOfMessage and DecodeAhead can do the array part of that
 * work earlier, each leaving a form that DecodeVariant also takes. The caller's byte count runs
 * through a whole call, so it must be carried from one value to the next and not reset between
 * them.
 */
#include "wire_codec.h"

#include "array_values.h"
#include "wire_forms.h"
#include "wire_sizes.h"

#include <memory>

namespace varnel::remoting {
namespace {

HRESULT EncodeDirect(const VARIANT& value, QVariant* wire, size_t* bytes, Transport transport)
{
    // Tested before the switch because an array's vt also holds its element type: VT_ARRAY | VT_I2
    // matches no case below.
    if (value.vt & VT_ARRAY)
        return wire::EncodeArray(value, wire, bytes, transport);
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
        // Counted before the conversion, so a string over the limit is never converted: 10 units
        // count 30 bytes. The explicit length keeps text after an embedded NUL.
        if (const HRESULT hr = wire::Account(wire::StringPayload(length), bytes); FAILED(hr))
            return hr;
        *wire = QString::fromUtf16(value.bstrVal, length);
        return S_OK;
    }
    default: return DISP_E_BADVARTYPE;
    }
}

HRESULT DecodeStructure(const QDBusArgument& argument, VARIANT* value, size_t* bytes)
{
    // The signature decides which form is read, so each extraction below meets exactly the fields
    // it expects.
    const QString signature = argument.currentSignature();
    if (signature == wire::kArraySignature) {
        wire::Array form;
        argument >> form;
        return wire::DecodeArray(form, value, bytes);
    }
    if (signature == wire::kSharedArraySignature) {
        wire::SharedArray form;
        argument >> form;
        // Takes no byte count: data in shared memory does not use up the call's inline limit.
        return wire::DecodeSharedArray(form, value);
    }
    if (signature == wire::kMarkerSignature) {
        wire::Marker marker;
        argument >> marker;
        // The peer can put any 16-bit number here. Only the two types without data are taken;
        // VT_BSTR, for example, would give a variant whose string pointer was never set.
        if (marker.type != VT_EMPTY && marker.type != VT_NULL)
            return DISP_E_BADVARTYPE;
        value->vt = marker.type;
        return S_OK;
    }
    return DISP_E_BADVARTYPE;
}

HRESULT DecodeString(const QString& text, VARIANT* value, size_t* bytes)
{
    if (const HRESULT hr = wire::Account(wire::StringPayload(static_cast<size_t>(text.size())), bytes); FAILED(hr))
        return hr;
    value->bstrVal = SysAllocString({reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())});
    // The type is set only after the allocation succeeded, so a failure leaves *value empty.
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
    // DecodeAhead counted this value from zero, on its own. Here it joins the call's total: two
    // arrays of 20 MiB each pass alone, but the second fails here, before it is copied.
    if (const HRESULT hr = wire::Account(decoded.bytes, bytes); FAILED(hr))
        return hr;
    return VariantCopy(value, decoded.value.get());
}

} // namespace

HRESULT EncodeVariant(const VARIANT& value, QVariant* wire, size_t* bytes, Transport transport)
{
    wire::RegisterWireTypes();
    if (!(value.vt & VT_BYREF))
        return EncodeDirect(value, wire, bytes, transport);
    // The cases of EncodeDirect read the value's own fields, so a reference is first followed into
    // a copy, which direct releases on return.
    Variant direct;
    if (const HRESULT hr = VariantCopyInd(&direct, &value); FAILED(hr))
        return hr;
    return EncodeDirect(direct, wire, bytes, transport);
}

HRESULT DecodeVariant(const QVariant& wire, VARIANT* value, size_t* bytes)
{
    wire::RegisterWireTypes();
    // Sets the type without freeing anything, which is why *value must come in empty: a string it
    // held would leak.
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
    // QtDBus hands over a structure it has not unpacked as a QDBusArgument; the two branches after
    // this one take what ReadOutOfMessage and DecodeAhead made of it.
    if (wire.metaType() == QMetaType::fromType<QDBusArgument>())
        return DecodeStructure(wire.value<QDBusArgument>(), value, bytes);
    if (wire.metaType() == QMetaType::fromType<wire::Array>())
        return wire::DecodeArray(wire.value<wire::Array>(), value, bytes);
    if (wire.metaType() == QMetaType::fromType<wire::Decoded>())
        return AdoptDecoded(wire.value<wire::Decoded>(), value, bytes);
    return DISP_E_BADVARTYPE;
}

QVariant ReadOutOfMessage(const QVariant& wire)
{
    wire::RegisterWireTypes();
    if (wire.metaType() != QMetaType::fromType<QDBusArgument>())
        return wire;
    const auto argument = wire.value<QDBusArgument>();
    // Shared arrays and markers stay in their message and are read by DecodeStructure later.
    if (argument.currentSignature() != wire::kArraySignature)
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
    // A failure is stored, not returned, so it surfaces when DecodeVariant meets this value. The
    // call cannot come back here through a Decoded, as wire is known to be an Array.
    decoded.hr = DecodeVariant(wire, value.get(), &decoded.bytes);
    decoded.value = std::move(value);
    return QVariant::fromValue(decoded);
}

} // namespace varnel::remoting
