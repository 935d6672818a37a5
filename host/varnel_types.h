#pragma once

#include "host/varnel_interfaces.h"

#include "broker/dispatch.h"
#include "broker/type_library.h"

#include <memory>

namespace varnel {

// The host's type library, read once from the executable's own resource, and the dispatcher
// of MyImage's interface made from it. The identifiers of its types are constants of
// host/varnel_interfaces.h, made from the same library by the build.
struct VarnelTypes {
    std::shared_ptr<const TypeLibraryData> library;
    Dispatcher<IMyImage> myImageDispatch;
};

// Throws RuntimeError when the executable carries no valid library or when IMyImage's
// slots disagree with it: faults of the build, found at start-up, when the host registers
// its classes, before any object is served.
const VarnelTypes& Varnel();

} // namespace varnel
