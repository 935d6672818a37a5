#pragma once

#include <string>

namespace varnel::typelib_gen {

// Whether C++ can spell name as it is: ASCII letters, digits and underscores, not starting
// with a digit.
bool IsCppIdentifier(const std::string& name);

} // namespace varnel::typelib_gen
