#pragma once

#include "interface_plan.h"

#include <string>
#include <vector>

namespace varnel::typelib_gen {

// Names the arguments of the slots that entries name, each entry in the form
// "IMyImage::put_ImageData=pImageData" (several names separated by commas, one per
// argument in order). The type library holds no parameter names; these come from the
// program that implements the interface. Throws GenerationError naming the entry when it
// is malformed, names no slot of the library, or gives a name that is no identifier, one
// too many or too few.
void NameParameters(std::vector<InterfacePlan>& interfaces, const std::vector<std::string>& entries);

} // namespace varnel::typelib_gen
