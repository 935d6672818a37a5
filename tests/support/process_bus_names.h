#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace varnel::test {

// The unique names that the process with this id holds on the session bus, as the bus
// daemon tells this process's connection: none until the process has connected.
std::set<std::string> BusNamesOfProcess(int64_t processId);

} // namespace varnel::test
