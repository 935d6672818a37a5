/*
 * Implements the broker's strings and VARIANTs and the rules for who owns their contents. A
 * VARIANT owns its string, array or object reference unless VT_BYREF is set, in which case it
 * merely points at a value held elsewhere; clearing and copying both branch on that bit. The
 * Variant class ties these functions to C++ lifetimes, with VariantClear in its destructor and
 * VariantCopy behind its copies.
 */
#include "variant.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace varnel {
namespace {

// The string's length in bytes sits in the four bytes before its first character.
uint32_t* LengthPrefix(const char16_t* text)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(text) - sizeof(uint32_t));
}

} // namespace

BSTR SysAllocString(std::u16string_view text)
{
    const size_t bytes = text.size() * sizeof(char16_t);
    // "abc" takes 12 bytes: a prefix holding 6, six bytes of text and two of terminator, which the
    // prefix does not count. The pointer returned is 4 bytes into the block.
    auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    const auto length = static_cast<uint32_t>(bytes);
    std::memcpy(block, &length, sizeof length);
    auto* characters = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (bytes != 0)
        std::memcpy(characters, text.data(), bytes);
    characters[text.size()] = u'\0';
    return characters;
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(LengthPrefix(text));
}

uint32_t SysStringLen(const char16_t* text)
{
    if (!text)
        return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, LengthPrefix(text), sizeof bytes);
    // Taken from the prefix, not from a search for the terminator, so embedded nulls count.
    return bytes / sizeof(char16_t);
}

void VariantInit(VARIANT* value)
{
    value->vt = VT_EMPTY;
    value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    value->llVal = 0;
}

HRESULT VariantClear(VARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    if (!(value->vt & VT_BYREF)) {
        // The array bit is tested first since the element type shares vt: an array of strings is
        // 0x2008 and not equal to VT_BSTR.
        if (value->vt & VT_ARRAY)
            SafeArrayDestroy(value->parray);
        else if (value->vt == VT_BSTR)
            SysFreeString(value->bstrVal);
        else if ((value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN) && value->punkVal)
            RefCount::Release(value->punkVal);
    }
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source)
{
    if (!destination || !source)
        return E_INVALIDARG;
    if (destination == source)
        return S_OK;
    // The bitwise copy is complete for plain numbers and references; what is owned is duplicated
    // below. The destination stays untouched until that has succeeded, so a failure leaves it as
    // it was.
    VARIANT copy = *source;
    if (!(source->vt & VT_BYREF)) {
        if (source->vt & VT_ARRAY) {
            if (const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray); FAILED(hr))
                return hr;
        } else if (source->vt == VT_BSTR && source->bstrVal) {
            copy.bstrVal = SysAllocString({source->bstrVal, SysStringLen(source->bstrVal)});
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        } else if ((source->vt == VT_DISPATCH || source->vt == VT_UNKNOWN) && source->punkVal) {
            RefCount::AddRef(source->punkVal);
        }
    }
    VariantClear(destination);
    *destination = copy;
    return S_OK;
}

const VARIANT& VariantDereference(const VARIANT& value)
{
    if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal)
        return *value.pvarVal;
    return value;
}

HRESULT VariantCopyInd(VARIANT* destination, const VARIANT* source)
{
    if (!destination || !source)
        return E_INVALIDARG;
    const VARIANT& value = VariantDereference(*source);
    if (!(value.vt & VT_BYREF))
        return VariantCopy(destination, &value);
    if (!value.byref)
        return E_INVALIDARG;
    // A reference to a plain value: build the by-value form, then copy that deeply.
    VARIANT direct{};
    // 0x4003, a reference to VT_I4, becomes 3.
    direct.vt = static_cast<VARTYPE>(value.vt & ~VT_BYREF);
    switch (direct.vt) {
    case VT_UI1: direct.bVal = *static_cast<const uint8_t*>(value.byref); break;
    case VT_I2:
    case VT_BOOL: direct.iVal = *static_cast<const int16_t*>(value.byref); break;
    case VT_I4:
    case VT_ERROR: direct.lVal = *value.plVal; break;
    case VT_R4: direct.fltVal = *static_cast<const float*>(value.byref); break;
    case VT_R8: direct.dblVal = *static_cast<const double*>(value.byref); break;
    case VT_BSTR: direct.bstrVal = *static_cast<BSTR const*>(value.byref); break;
    default:
        if (!(direct.vt & VT_ARRAY))
            return DISP_E_BADVARTYPE;
        direct.parray = *value.pparray;
    }
    // direct borrows the string or array it points to and is never cleared; VariantCopy makes the
    // copy that destination will own.
    return VariantCopy(destination, &direct);
}

bool VariantIsArray(const VARIANT& value)
{
    const VARIANT& direct = VariantDereference(value);
    return (direct.vt & VT_ARRAY) != 0;
}

HRESULT VariantToInt32Array(const VARIANT& value, SAFEARRAY** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    const VARIANT& direct = VariantDereference(value);
    SAFEARRAY* array = nullptr;
    if (direct.vt == (VT_ARRAY | VT_I4))
        array = direct.parray;
    else if (direct.vt == (VT_BYREF | VT_ARRAY | VT_I4) && direct.pparray)
        array = *direct.pparray;
    if (!array)
        return DISP_E_TYPEMISMATCH;
    VARTYPE elementType = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &elementType)) || elementType != VT_I4)
        return DISP_E_TYPEMISMATCH;
    return SafeArrayCopy(array, copy);
}

// The cast selects the VARIANT constructor; without it this one would delegate to itself.
Variant::Variant(const Variant& other) : Variant(static_cast<const VARIANT&>(other)) {}

// Both hold the same pointers until other is emptied; otherwise each destructor would release
// them.
Variant::Variant(Variant&& other) noexcept : VARIANT(other) { VariantInit(&other); }

Variant::Variant(const VARIANT& other)
{
    if (FAILED(VariantCopy(this, &other)))
        VariantInit(this);
}

Variant::~Variant() { VariantClear(this); }

Variant& Variant::operator=(Variant other) noexcept
{
    // other is already a copy or a moved value, so the swap cannot fail, and its destructor
    // releases the old contents.
    std::swap(static_cast<VARIANT&>(*this), static_cast<VARIANT&>(other));
    return *this;
}

Variant Variant::Int32(int32_t value)
{
    Variant v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

Variant Variant::Int16(int16_t value)
{
    Variant v;
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}

Variant Variant::Double(double value)
{
    Variant v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

Variant Variant::String(std::u16string_view text)
{
    Variant v;
    v.vt = VT_BSTR;
    // If the allocation fails, this is null, which counts as the empty string.
    v.bstrVal = SysAllocString(text);
    return v;
}

Variant Variant::AdoptArray(VARTYPE elementType, SAFEARRAY* array)
{
    Variant v;
    v.vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    v.parray = array;
    return v;
}

VARIANT Variant::Detach()
{
    // The plain VARIANT has no destructor, so whoever receives it must call VariantClear.
    VARIANT contents = *this;
    VariantInit(this);
    return contents;
}

} // namespace varnel
