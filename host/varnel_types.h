#pragma once

#include "host/varnel_interfaces.h"

#include "broker/dispatch.h"
#include "broker/type_library.h"

#include <memory>

namespace varnel {

// The host's type library, read once from the executable's own resource, and what the
// host takes from it: the identifiers of MyImage and the dispatcher of its interface.
struct VarnelTypes {
    std::shared_ptr<const TypeLibraryData> library;
    CLSID myImageClass;
    IID myImageInterface; // _MyImage
    IID myImageEvents;    // __MyImage
    Dispatcher<IMyImage> myImageDispatch;
};

// Throws RuntimeError when the executable carries no valid library, when a type the host
// implements is missing from it, or when IMyImage's slots disagree with it. Those are
// faults of the build, found at start-up before any object is served.
const VarnelTypes& Varnel();

} // namespace varnel
