#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnel::shell {

// A start that ShellExecuteA asks for, its text in the local encoding as it came.
struct LaunchRequest {
    std::string program;
    std::vector<std::string> arguments;
    std::string workingFolder; // "" keeps the caller's
};

// Starts a program and returns what ShellExecuteA returns.
using Launcher = std::function<int32_t(const LaunchRequest&)>;

// Replaces the launcher of ShellExecuteA, for tests that watch what a program starts;
// returns the one it replaces. An empty launcher restores StartDetached.
Launcher SetLauncher(Launcher launcher);
const Launcher& CurrentLauncher();

// The real launcher: checks the folder and the file, then starts the file detached, in this
// process's environment with StartedProgramVariables in place of its own.
int32_t StartDetached(const LaunchRequest& request);

} // namespace varnel::shell
