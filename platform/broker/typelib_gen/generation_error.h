#pragma once

#include <stdexcept>
#include <string>

namespace varnel::typelib_gen {

// Why the glue cannot be made from a library, naming the entry at fault.
class GenerationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How messages name an entry: by its place in its list and its name, since names repeat
// (a property's get and put share one).
std::string TypeEntry(size_t index, const std::string& name);
std::string MemberEntry(const std::string& typeEntry, size_t index, const std::string& name, const std::string& invoke);
std::string ListEntry(const std::string& typeEntry, const std::string& list, size_t index, const std::string& name);

} // namespace varnel::typelib_gen
