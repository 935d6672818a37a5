#pragma once

#include <varnel/error.h>

#include <optional>

namespace varnel::test {

// The kind of varnel::Error that call throws; nullopt when it throws none.
template <typename Call>
std::optional<ErrorKind> ErrorKindOf(Call&& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.Kind();
    }
    return std::nullopt;
}

} // namespace varnel::test
