/*
 * Builds the library's exception from a message and its kind.
 */
#include "varnel/error.h"

namespace varnel {

Error::Error(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}

} // namespace varnel
