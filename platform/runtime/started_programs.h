#pragma once

#include <map>
#include <string>

namespace varnel {

// What the programs this process starts are told on top of its own environment. A lower
// layer than the one that starts them says it (the broker: which host started them), so
// the starter needs to know nothing of who says what.

// Sets name to value in every program started from now on; an empty value stops setting it.
void SetStartedProgramVariable(const std::string& name, const std::string& value);

// The variables set here, by name, which replace any of the same name in this process's
// own environment.
std::map<std::string, std::string> StartedProgramVariables();

} // namespace varnel
