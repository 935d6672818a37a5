#pragma once

#include <optional>

#include <sys/resource.h>

namespace varnel {

// Raises this process's soft limit on open descriptors to its hard limit. A server holds
// descriptors for every client's connection and every array in shared memory it keeps, and
// the soft limit the session starts programs with (1024) is far below what the system
// allows. Nothing changes when the limits cannot be read.
void RaiseOpenFilesLimit();

// The soft limit RaiseOpenFilesLimit raised, which the programs this one starts get back:
// select() fails in them once a descriptor passes 1024. Empty while nothing was raised.
// Unguarded: the program raises its limit at start, before anything reads this.
std::optional<rlim_t> StartingOpenFilesLimit();

} // namespace varnel
