#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace varnel::shell {

// Starts program (a path: nothing is looked up on PATH, and no shell is involved) with the
// arguments after it, detached: in a session of its own and no child of this process, so
// nothing here waits for it and it leaves no zombie. It runs in folder ("" keeps this
// process's), in this process's environment as StartedProgramEnvironment gives it and,
// when openFilesSoftLimit has a value, with that soft limit on open descriptors. Returns false when it did not start: the folder
// or the limit was refused, or the file is no program the system can run.
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& folder, std::optional<rlim_t> openFilesSoftLimit);

} // namespace varnel::shell
