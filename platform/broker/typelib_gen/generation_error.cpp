#include "generation_error.h"

namespace varnel::typelib_gen {

std::string TypeEntry(size_t index, const std::string& name)
{
    return "types[" + std::to_string(index) + "] \"" + name + "\"";
}

std::string MemberEntry(const std::string& type, size_t index, const std::string& name, const std::string& invoke)
{
    return ListEntry(type, "members", index, name) + " (" + invoke + ")";
}

std::string ListEntry(const std::string& type, const std::string& list, size_t index, const std::string& name)
{
    return type + ", " + list + "[" + std::to_string(index) + "] \"" + name + "\"";
}

} // namespace varnel::typelib_gen
