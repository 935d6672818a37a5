#pragma once

#include "interface_plan.h"

#include <string>
#include <vector>

namespace varnel::typelib_gen {

// The header defines the identifier of every type and declares each interface as an
// abstract class of IDispatch with its slots in order, and its InterfaceId; the source
// defines each interface's slot table for the type-driven Dispatcher. source is the library
// file's name as the comments cite it, header the name the source includes.
std::string WriteHeader(const LibraryPlan& library, const std::string& source);
std::string WriteSource(const std::vector<InterfacePlan>& interfaces, const std::string& source,
                        const std::string& header);

} // namespace varnel::typelib_gen
