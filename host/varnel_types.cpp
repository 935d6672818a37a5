/*
 * Loads the type library once and picks the three MyImage types out of it by name and kind, so
 * that identifiers and dispatcher come from the same data.
 */
#include "host/varnel_types.h"

#include "runtime/runtime_error.h"

namespace varnel {
namespace {

const TypeInfoData& Require(const TypeLibraryData& library, const char* name, TypeKind kind)
{
    const TypeInfoData* type = FindType(library, name);
    if (!type || type->kind != kind)
        throw RuntimeError(E_UNEXPECTED, std::string("The type library lacks the type ") + name);
    return *type;
}

VarnelTypes Load()
{
    std::shared_ptr<const TypeLibraryData> library = LoadTypeLibraryResource();
    if (!library)
        throw RuntimeError(E_UNEXPECTED, "The executable carries no valid type library");
    const TypeInfoData& dual = Require(*library, "_MyImage", TypeKind::Interface);
    const TypeInfoData& events = Require(*library, "__MyImage", TypeKind::Dispatch);
    const TypeInfoData& coclass = Require(*library, "MyImage", TypeKind::CoClass);
    // Require returns a reference into library->types, so the distance from the first element is
    // the type's index; a copy would break this.
    const auto interfaceIndex = static_cast<size_t>(&dual - library->types.data());
    return VarnelTypes{library, coclass.guid, dual.guid, events.guid,
                       Dispatcher<IMyImage>(CreateTypeInfo(library, interfaceIndex), IMyImage::Slots())};
}

} // namespace

const VarnelTypes& Varnel()
{
    // When Load throws, the static stays uninitialised and the next call tries again.
    static const VarnelTypes types = Load();
    return types;
}

} // namespace varnel
