#pragma once

#include "unknown.h"

#include <cstdint>

namespace varnel {

// The one way to count a reference by hand. AddRef and Release are public on no interface
// and no object, so that references are counted only where the code says so: in ComPtr, in
// an object that hands itself out, and where an owned raw pointer is given up.
class RefCount {
public:
    template <typename T>
    static uint32_t AddRef(T* object)
    {
        return object->AddRef();
    }
    template <typename T>
    static uint32_t Release(T* object)
    {
        return object->Release();
    }
};

// Whether anyone may call AddRef or Release of a T. ComPtr holds no such T: through it,
// p->Release() would compile again.
template <typename T>
concept PublicReferenceCount =
    requires(T* object) { object->AddRef(); } || requires(T* object) { object->Release(); };

} // namespace varnel
