// The soft limit on open descriptors is raised to the hard one, measured in a child process
// so the test program's own limits stay as they were.
#include "runtime/open_files_limit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnel {
namespace {

// What the child reports in its exit status.
enum ChildResult { kRaised = 0, kNotLowered = 1, kNotRaised = 2, kRemembered = 3, kForgotten = 4 };

void Lower(rlim_t soft, rlim_t hard)
{
    const rlimit lowered{soft, hard};
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0)
        _exit(kNotLowered);
}

[[noreturn]] void LowerThenRaise(rlim_t soft, rlim_t hard)
{
    Lower(soft, hard);
    RaiseOpenFilesLimit();
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    _exit(now.rlim_cur == hard && now.rlim_max == hard ? kRaised : kNotRaised);
}

[[noreturn]] void RememberStartingLimit(rlim_t soft, rlim_t hard)
{
    Lower(soft, hard);
    const bool emptyBefore = !StartingOpenFilesLimit();
    RaiseOpenFilesLimit();
    _exit(emptyBefore && StartingOpenFilesLimit() == std::optional(soft) ? kRemembered : kForgotten);
}

template <typename Child>
int RunInChild(Child child, rlim_t soft, rlim_t hard)
{
    const pid_t pid = fork();
    if (pid == 0)
        child(soft, hard);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A hard limit below the process's own, as lowering it needs no privilege; 0 when the
// limits cannot be read.
rlim_t LowerableHardLimit()
{
    rlimit current{};
    return getrlimit(RLIMIT_NOFILE, &current) == 0 ? std::min<rlim_t>(current.rlim_max, 4096) : 0;
}

TEST(OpenFilesLimit, TheSoftLimitIsRaisedToTheHardLimit)
{
    const rlim_t hard = LowerableHardLimit();
    ASSERT_GT(hard, 64u);
    EXPECT_EQ(RunInChild(LowerThenRaise, 64, hard), kRaised);
    EXPECT_EQ(RunInChild(LowerThenRaise, hard, hard), kRaised) << "a soft limit already at the hard one stays";
}

TEST(OpenFilesLimit, TheSoftLimitFoundIsRemembered)
{
    const rlim_t hard = LowerableHardLimit();
    ASSERT_GT(hard, 64u);
    EXPECT_EQ(RunInChild(RememberStartingLimit, 64, hard), kRemembered);
}

} // namespace
} // namespace varnel
