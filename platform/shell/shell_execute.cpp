#include "shell/shell_execute.h"

#include "shell/launcher.h"

#include <strings.h>

namespace varnel {
namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// White space separates arguments and nothing else means anything. The bytes of a
// multi-byte character are never white space, so the split works on any local encoding.
std::vector<std::string> SplitParameters(const char* parameters)
{
    std::vector<std::string> arguments;
    for (const char* c = parameters; c != nullptr && *c != '\0';) {
        while (IsWhiteSpace(*c))
            ++c;
        const char* start = c;
        while (*c != '\0' && !IsWhiteSpace(*c))
            ++c;
        if (c != start)
            arguments.emplace_back(start, c);
    }
    return arguments;
}

bool IsOpen(const char* operation)
{
    return operation == nullptr || *operation == '\0' || strcasecmp(operation, "open") == 0;
}

} // namespace

int32_t ShellExecuteA(HWND /*hwnd*/, const char* operation, const char* file, const char* parameters,
                      const char* directory, int32_t /*showCommand*/)
{
    if (!IsOpen(operation))
        return shell_errors::NoAssociation;
    const shell::LaunchRequest request{file ? file : "", SplitParameters(parameters), directory ? directory : ""};
    return shell::CurrentLauncher()(request);
}

} // namespace varnel
