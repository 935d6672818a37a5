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
    std::vector<std::string> argumentNames; // as the program names them; empty: by position
};

struct InterfacePlan {
    std::string typeName; // as the library names it: _MyImage
    std::string cppName;  // IMyImage: a C++ name may not begin with an underscore and a capital
    size_t typeIndex = 0; // its place in the library, for its type information
    std::vector<SlotPlan> slots;
};

// The constant that holds the identifier of one type of the library.
struct IdentifierPlan {
    std::string cppType;  // IID or CLSID
    std::string constant; // IID_IMyImage, DIID_MyImage (a dispinterface), CLSID_MyImage
    std::string typeName;
    GUID guid;
};

struct LibraryPlan {
    std::vector<IdentifierPlan> identifiers; // every type's, in the library's order
    std::vector<InterfacePlan> interfaces;   // dispinterfaces and classes have none
};

// The C++ form of the library. Throws GenerationError naming the entry when a type or
// member cannot be written in C++: a name that is no identifier, slots out of the
// library's order, a parameter other than VARIANT*, a result that is not the last
// parameter.
LibraryPlan PlanLibrary(const TypeLibraryData& library);

} // namespace varnel::typelib_gen
