#pragma once

#include "guid.h"
#include "unknown.h"
#include "variant.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QByteArray;

namespace varnel {

// Type information as data. A library is loaded from its serialised form (a resource of
// the executable that carries it) and drives both IDispatch (names, DISPIDs, invoke
// kinds, vtable routing) and the D-Bus introspection of exported objects.

enum class TypeKind { Interface, Dispatch, CoClass };

// Type flags, as the platform numbers them.
enum TypeFlag : uint32_t {
    TYPEFLAG_FAPPOBJECT = 0x1,
    TYPEFLAG_FCANCREATE = 0x2,
    TYPEFLAG_FHIDDEN = 0x10,
    TYPEFLAG_FDUAL = 0x40,
    TYPEFLAG_FNONEXTENSIBLE = 0x80,
    TYPEFLAG_FOLEAUTOMATION = 0x100,
    TYPEFLAG_FDISPATCHABLE = 0x1000,
};

enum class InvokeKind : uint16_t {
    Method = DISPATCH_METHOD,
    PropertyGet = DISPATCH_PROPERTYGET,
    PropertyPut = DISPATCH_PROPERTYPUT,
    PropertyPutRef = DISPATCH_PROPERTYPUTREF,
};

enum ParamFlag : uint16_t {
    PARAMFLAG_FIN = 0x1,
    PARAMFLAG_FOUT = 0x2,
    PARAMFLAG_FRETVAL = 0x8,
};

struct ParameterInfo {
    VARTYPE type = VT_EMPTY; // e.g. VT_VARIANT | VT_BYREF for VARIANT*
    uint16_t flags = 0;      // ParamFlag bits
};

struct MemberInfo {
    std::string name;
    DISPID id = DISPID_UNKNOWN;
    InvokeKind kind = InvokeKind::Method;
    // For a dual interface: the vtable slot that implements it, counted from 0 over the
    // whole vtable (IUnknown's three and IDispatch's four come first).
    std::optional<uint32_t> vtableSlot;
    bool dispatchOnly = false;
    std::vector<ParameterInfo> parameters;
    VARTYPE result = VT_EMPTY; // VT_EMPTY: no result (HRESULT only)
};

struct ImplementedInterface {
    std::string name;
    bool isDefault = false;
    bool isSource = false;
};

struct TypeInfoData {
    std::string name;
    TypeKind kind = TypeKind::Interface;
    GUID guid;
    uint16_t majorVersion = 1;
    uint16_t minorVersion = 0;
    uint32_t flags = 0; // TypeFlag bits
    std::string baseInterface; // e.g. "IDispatch"
    std::vector<MemberInfo> members;
    std::vector<ImplementedInterface> implemented; // classes only
};

struct ImportedLibrary {
    std::string file;
    GUID guid;
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    std::vector<std::string> types;
};

struct TypeLibraryData {
    std::string name;
    GUID guid;
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    LCID locale = LOCALE_NEUTRAL;
    std::string platform; // "win32"
    uint32_t flags = 0;
    std::vector<ImportedLibrary> imports;
    std::vector<TypeInfoData> types; // in library order
};

// The type information of one type, as IDispatch::GetTypeInfo hands it out: the broker's
// remoting reads it to describe an exported object on the bus.
struct ITypeInfo : IUnknown {
    virtual const TypeInfoData& Type() const = 0;
    virtual const TypeLibraryData& Library() const = 0;

protected:
    ~ITypeInfo() = default;
};

extern const IID IID_ITypeInfo;

template <>
struct InterfaceId<ITypeInfo> : DeclaredIid<IID_ITypeInfo> {};

// Reads a library from its serialised form (JSON, see the host's resources). Anything
// malformed, unknown or inconsistent is refused as a whole: no partial library comes back.
std::optional<TypeLibraryData> LoadTypeLibrary(const QByteArray& json);
// The library the running executable carries as resource TYPELIB, identifier 1; null when
// it carries none or the resource is refused by LoadTypeLibrary.
std::shared_ptr<const TypeLibraryData> LoadTypeLibraryResource();

// The type of that name, or null.
const TypeInfoData* FindType(const TypeLibraryData& library, std::string_view name);

// The type information of library.types[index] (index must be valid); it keeps the
// library alive.
ComPtr<ITypeInfo> CreateTypeInfo(std::shared_ptr<const TypeLibraryData> library, size_t index);

} // namespace varnel
