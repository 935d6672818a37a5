#pragma once

namespace varnel {

// Raises this process's soft limit on open descriptors to its hard limit. A server holds
// descriptors for every client's connection and every array in shared memory it keeps, and
// the soft limit the session starts programs with (1024) is far below what the system
// allows. Nothing changes when the limits cannot be read.
void RaiseOpenFilesLimit();

} // namespace varnel
