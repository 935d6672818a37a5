/*
 * Raises the soft limit and records the earlier value only once setrlimit has succeeded, so equal
 * limits or a failed call leave the record empty.
 */
#include "open_files_limit.h"

namespace varnel {
namespace {

std::optional<rlim_t> startingSoftLimit;

} // namespace

void RaiseOpenFilesLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    const rlim_t starting = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0)
        startingSoftLimit = starting;
}

std::optional<rlim_t> StartingOpenFilesLimit() { return startingSoftLimit; }

} // namespace varnel
