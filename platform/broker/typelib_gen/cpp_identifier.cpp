/*
 * Checks a name against explicit ASCII ranges, so the answer does not shift with the locale, and
 * tests for an empty name before front() reads it.
 */
#include "cpp_identifier.h"

#include <algorithm>

namespace varnel::typelib_gen {

bool IsCppIdentifier(const std::string& name)
{
    const auto isAsciiLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    const auto isAsciiDigit = [](char c) { return c >= '0' && c <= '9'; };
    return !name.empty() && isAsciiLetter(name.front()) &&
           std::all_of(name.begin(), name.end(), [&](char c) { return isAsciiLetter(c) || isAsciiDigit(c); });
}

} // namespace varnel::typelib_gen
