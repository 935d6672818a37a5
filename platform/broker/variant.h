#pragma once

#include "com_ptr.h"
#include "safearray.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

using BSTR = char16_t*;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_TYPEMASK = 0x0FFF,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Length-prefixed UTF-16 strings; null is the empty string.
BSTR SysAllocString(std::u16string_view text);
void SysFreeString(BSTR text);
uint32_t SysStringLen(const char16_t* text);

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    uint16_t wReserved1 = 0;
    uint16_t wReserved2 = 0;
    uint16_t wReserved3 = 0;
    union {
        int64_t llVal = 0;
        int32_t lVal;
        uint8_t bVal;
        int16_t iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        int32_t* plVal;
        VARIANT* pvarVal;
        SAFEARRAY** pparray;
        void* byref;
    };
};

void VariantInit(VARIANT* value);
// Frees what the variant owns (a string, an array, a reference) and leaves it empty.
HRESULT VariantClear(VARIANT* value);
// A deep copy; the destination is cleared first.
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);
// A deep copy of the value behind one VT_BYREF level.
HRESULT VariantCopyInd(VARIANT* destination, const VARIANT* source);

// The VARIANT behind one level of VT_BYREF | VT_VARIANT, or the value itself.
const VARIANT& VariantDereference(const VARIANT& value);

// Whether the value (looking through VT_BYREF) holds an array of any element type.
bool VariantIsArray(const VARIANT& value);

// Copies an array of 32-bit integers out of the value, looking through VT_BYREF.
// Anything else, a null array included, fails with DISP_E_TYPEMISMATCH. The number of
// dimensions and the bounds are not examined.
HRESULT VariantToInt32Array(const VARIANT& value, SAFEARRAY** copy);

// An owning VARIANT: copies are deep, destruction clears.
class Variant : public VARIANT {
public:
    Variant() = default;
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    explicit Variant(const VARIANT& other);
    ~Variant();
    Variant& operator=(Variant other) noexcept;

    static Variant Int32(int32_t value);
    static Variant Int16(int16_t value);
    static Variant Double(double value);
    static Variant String(std::u16string_view text);
    // Takes ownership of array, which may be null; the type is VT_ARRAY | its element type.
    static Variant AdoptArray(VARTYPE elementType, SAFEARRAY* array);

    // Hands the contents over, leaving this empty.
    VARIANT Detach();
};

} // namespace varnel
