#pragma once

#include "guid.h"
#include "hresult.h"

#include <cstdint>

namespace varnel {

struct VARIANT;
struct ITypeInfo;

using DISPID = int32_t;
using LCID = uint32_t;

inline constexpr LCID LOCALE_NEUTRAL = 0;

inline constexpr uint16_t DISPATCH_METHOD = 0x1;
inline constexpr uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr uint16_t DISPATCH_PROPERTYPUT = 0x4;
inline constexpr uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

// Arguments of IDispatch::Invoke, last argument first as the platform passes them.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    uint32_t cArgs = 0;
    uint32_t cNamedArgs = 0;
};

struct EXCEPINFO {
    uint16_t wCode = 0;
    HRESULT scode = S_OK;
};

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;

protected:
    // Reached through RefCount (ref_count.h) only.
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    ~IUnknown() = default;

    friend class RefCount;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(const IID& reserved, const char16_t* const* names, uint32_t count, LCID locale,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, const IID& reserved, LCID locale, uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, uint32_t* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

// The IID of an interface, declared beside it, so that a query names the interface once.
// A trait rather than a member: a member would be inherited, and an interface without an
// IID of its own would be asked for by its base's.
template <typename Interface>
struct InterfaceId {
    static_assert(sizeof(Interface*) == 0, "no IID is declared for this interface");
};

// What a declaration of an interface's IID derives from.
template <const IID& iid>
struct DeclaredIid {
    static const IID& Get() { return iid; }
};

template <>
struct InterfaceId<IUnknown> : DeclaredIid<IID_IUnknown> {};
template <>
struct InterfaceId<IDispatch> : DeclaredIid<IID_IDispatch> {};

} // namespace varnel
