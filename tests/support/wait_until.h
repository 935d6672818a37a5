#pragma once

#include <chrono>
#include <functional>

namespace varnel::test {

// Polls done() until it holds or bound has passed, running the Qt events that are due in
// between (when there is an application), and reports whether it held. Callers assert the
// result, so a wait that runs out fails the test loudly instead of hanging it.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10));

} // namespace varnel::test
