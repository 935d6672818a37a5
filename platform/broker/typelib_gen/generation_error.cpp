/*
 * Builds the labels that error messages use for an entry of a library: TypeEntry's text is the
 * prefix the other two extend, as in types[2] "_MyImage", members[0] "Width" (propget).
 */
#include "generation_error.h"

namespace varnel::typelib_gen {

std::string TypeEntry(size_t index, const std::string& name)
{
    return "types[" + std::to_string(index) + "] \"" + name + "\"";
}

std::string MemberEntry(const std::string& typeEntry, size_t index, const std::string& name, const std::string& invoke)
{
    return ListEntry(typeEntry, "members", index, name) + " (" + invoke + ")";
}

std::string ListEntry(const std::string& typeEntry, const std::string& list, size_t index, const std::string& name)
{
    return typeEntry + ", " + list + "[" + std::to_string(index) + "] \"" + name + "\"";
}

} // namespace varnel::typelib_gen
