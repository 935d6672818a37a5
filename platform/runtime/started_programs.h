#pragma once

#include <string>
#include <vector>

namespace varnel {

// What the programs this process starts are told on top of its own environment. A lower
// layer than the one that starts them says it (the broker: which host started them), so
// the starter needs to know nothing of who says what.

// Sets name to value in every program started from now on; an empty value stops setting it.
void SetStartedProgramVariable(const std::string& name, const std::string& value);

// This process's environment with the variables set here in place of its own, as
// "NAME=value" entries for execve.
std::vector<std::string> StartedProgramEnvironment();

} // namespace varnel
