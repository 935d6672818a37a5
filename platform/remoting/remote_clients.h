#pragma once

#include <functional>

namespace varnel {

// Runs done once no other program holds a reference to an object of this process: at once
// when none does (or the process is not on the bus), otherwise when the last one is released
// or its holder leaves the bus. A later call replaces an earlier one that has not run.
void WhenNoRemoteClientHolds(std::function<void()> done);

} // namespace varnel
