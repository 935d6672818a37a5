#pragma once

#include "broker/hresult.h"

namespace varnel {

// The host's registration of its own classes, made at start-up before it constructs its
// first object: every class of its type library becomes findable by its programmatic
// identifier, the library's name, a dot and the class name ("Varnel.MyImage"). Returns
// the first failure of the class registry, S_OK when all are written. Throws RuntimeError
// when the executable's type library is missing or invalid (see Varnel()).
HRESULT RegisterSelf();

} // namespace varnel
