#include "started_programs.h"

#include <map>
#include <mutex>

#include <unistd.h>

namespace varnel {
namespace {

std::mutex guard;
std::map<std::string, std::string>& Variables()
{
    static std::map<std::string, std::string> variables;
    return variables;
}

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

} // namespace

void SetStartedProgramVariable(const std::string& name, const std::string& value)
{
    const std::lock_guard lock(guard);
    if (value.empty())
        Variables().erase(name);
    else
        Variables()[name] = value;
}

std::vector<std::string> StartedProgramEnvironment()
{
    const std::lock_guard lock(guard);
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!Variables().contains(NameOf(*entry)))
            entries.emplace_back(*entry);
    for (const auto& [name, value] : Variables())
        entries.push_back(name + '=' + value);
    return entries;
}

} // namespace varnel
