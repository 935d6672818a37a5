/*
 * Loads the type library and builds MyImage's dispatcher from it on first use, then hands out the
 * same instance.
 */
#include "host/varnel_types.h"

#include "runtime/runtime_error.h"

namespace varnel {
namespace {

VarnelTypes Load()
{
    std::shared_ptr<const TypeLibraryData> library = LoadTypeLibraryResource();
    if (!library)
        throw RuntimeError(E_UNEXPECTED, "The executable carries no valid type library");
    return VarnelTypes{library, Dispatcher<IMyImage>(CreateTypeInfo(library, IMyImage::kTypeIndex), IMyImage::Slots())};
}

} // namespace

const VarnelTypes& Varnel()
{
    // If Load throws, the static stays uninitialised and the next call tries again.
    static const VarnelTypes types = Load();
    return types;
}

} // namespace varnel
