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
enum ChildResult { kRaised = 0, kNotLowered = 1, kNotRaised = 2 };

[[noreturn]] void LowerThenRaise(rlim_t soft, rlim_t hard)
{
    const rlimit lowered{soft, hard};
    if (setrlimit(RLIMIT_NOFILE, &lowered) != 0)
        _exit(kNotLowered);
    RaiseOpenFilesLimit();
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    _exit(now.rlim_cur == hard && now.rlim_max == hard ? kRaised : kNotRaised);
}

int RunInChild(rlim_t soft, rlim_t hard)
{
    const pid_t child = fork();
    if (child == 0)
        LowerThenRaise(soft, hard);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OpenFilesLimit, TheSoftLimitIsRaisedToTheHardLimit)
{
    rlimit current{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &current), 0);
    // A hard limit below the process's own: lowering it needs no privilege.
    const rlim_t hard = std::min<rlim_t>(current.rlim_max, 4096);
    ASSERT_GT(hard, 64u);
    EXPECT_EQ(RunInChild(64, hard), kRaised);
    EXPECT_EQ(RunInChild(hard, hard), kRaised) << "a soft limit already at the hard one stays";
}

} // namespace
} // namespace varnel
