#include "array_values.h"

#include "array_shape.h"
#include "wire_sizes.h"

#include "broker/safearray.h"

#include <cstring>

namespace varnel::remoting::wire {
namespace {

// The data block's sealed memfd, which the QDBusUnixFileDescriptor then owns: the one the
// array maps where it has not been written, so that nothing is copied.
HRESULT ShareData(const SAFEARRAY& array, uint64_t size, SharedArray* form)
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
QList<Bound> WireBounds(const SAFEARRAY& array)
{
    QList<Bound> bounds;
    for (uint32_t dimension = 1; dimension <= array.cDims; ++dimension) {
        const SAFEARRAYBOUND& bound = array.rgsabound[array.cDims - dimension];
        bounds.append({bound.lLbound, bound.cElements});
    }
    return bounds;
}

// The data block travels as a view of a copy of the array that the wire form holds: a copy
// of a large array maps its sealed pages instead of copying the bytes, so the block is
// copied once, into the message, as for any sender.
HRESULT ViewData(const VARIANT& value, uint64_t size, Array* form)
{
    auto source = std::make_shared<const Variant>(value);
    if (source->vt != value.vt)
        return E_OUTOFMEMORY;
    form->data = QByteArray::fromRawData(static_cast<const char*>(source->parray->pvData), static_cast<qsizetype>(size));
    form->source = std::move(source);
    return S_OK;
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

} // namespace

HRESULT EncodeArray(const VARIANT& value, QVariant* wire, size_t* bytes, Transport transport)
{
    const auto elementType = static_cast<VARTYPE>(value.vt & VT_TYPEMASK);
    const SAFEARRAY* array = value.parray;
    if (FixedElementSize(elementType) == 0)
        return DISP_E_BADVARTYPE;
    Array form;
    form.elementType = elementType;
    if (array) {
        VARTYPE stored = VT_EMPTY;
        if (FAILED(SafeArrayGetVartype(array, &stored)) || stored != elementType)
            return DISP_E_BADVARTYPE;
        const uint64_t size = SafeArrayElementCount(array) * array->cbElements;
        form.bounds = WireBounds(*array);
        if (transport == Transport::SharedMemory && ArrayPayload(array->cDims, size) >= kSharedThreshold) {
            SharedArray shared{elementType, form.bounds, {}};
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

HRESULT DecodeArray(const Array& form, VARIANT* value, size_t* bytes)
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
HRESULT DecodeSharedArray(const SharedArray& form, VARIANT* value)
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

} // namespace varnel::remoting::wire
