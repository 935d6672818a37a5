/*
 * Keeps one process-wide map of variables, which both functions reach only under the mutex.
 */
#include "started_programs.h"

#include <mutex>

namespace varnel {
namespace {

std::mutex guard;
std::map<std::string, std::string>& Variables()
{
    static std::map<std::string, std::string> variables;
    return variables;
}

} // namespace

void SetStartedProgramVariable(const std::string& name, const std::string& value)
{
    const std::lock_guard lock(guard);
    if (value.empty())
        Variables().erase(name);
    else
        Variables()[name] = value;
}

std::map<std::string, std::string> StartedProgramVariables()
{
    const std::lock_guard lock(guard);
    // Returns a copy, made before the lock is released, so callers can iterate while others set
    // variables.
    return Variables();
}

} // namespace varnel
