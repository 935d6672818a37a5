#pragma once

#include "broker/type_library.h"

#include <string>
#include <vector>

namespace varnel::typelib_gen {

// One vtable slot of a dual interface as C++ declares and reaches it.
struct SlotPlan {
    uint32_t slot = 0;
    DISPID id = 0;
    std::string method;       // get_Name, put_Name, putref_Name or Name
    size_t argumentCount = 0; // VARIANT* each, in declaration order
    bool hasResult = false;   // a last VARIANT* that receives the result
};

struct InterfacePlan {
    std::string typeName; // as the library names it: _MyImage
    std::string cppName;  // IMyImage: a C++ name may not begin with an underscore and a capital
    std::vector<SlotPlan> slots;
};

// The C++ form of every interface of the library (dispinterfaces and classes have none).
// Throws GenerationError naming the entry when a member cannot be written in C++: a name
// that is no identifier, slots out of the library's order, a parameter other than VARIANT*,
// a result that is not the last parameter.
std::vector<InterfacePlan> PlanInterfaces(const TypeLibraryData& library);

} // namespace varnel::typelib_gen
