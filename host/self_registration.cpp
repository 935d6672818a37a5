#include "host/self_registration.h"

#include "host/varnel_types.h"

#include "broker/class_registry.h"

#include <string>

namespace varnel {

HRESULT RegisterSelf()
{
    const TypeLibraryData& library = *Varnel().library;
    for (const TypeInfoData& type : library.types) {
        if (type.kind != TypeKind::CoClass)
            continue;
        // The names are ASCII where they are valid; the registry refuses anything else.
        const std::string progId = library.name + "." + type.name;
        if (const HRESULT hr = RegisterProgID(std::u16string(progId.begin(), progId.end()), type.guid); FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace varnel
