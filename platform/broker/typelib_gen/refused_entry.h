#pragma once

#include <string>

class QJsonObject;

namespace varnel::typelib_gen {

// For a library that the broker's reader refuses as a whole: the last entry whose removal
// makes the rest readable, so that the build names it. The reader itself says only yes or no, and
// it stays the one judge of what a library may hold.
std::string RefusedEntry(const QJsonObject& library);

} // namespace varnel::typelib_gen
