#pragma once

#include "client/host_choice.h"

#include <string>
#include <vector>

namespace varnel::client {

// A command line of varnel-image, checked: a known command with its operands, and the
// host it addresses.
struct Arguments {
    std::string command;
    std::vector<std::string> operands;
    HostChoice host;
};

// Options may stand anywhere among the command and its operands. Throws Failure
// (BadUsage) for anything else; --help and --version are the caller's.
Arguments ParseArguments(const std::vector<std::string>& arguments);

} // namespace varnel::client
