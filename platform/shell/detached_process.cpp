#include "shell/detached_process.h"

#include "runtime/started_programs.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnel::shell {
namespace {

// All that the program's process needs, made before forking: between fork and exec a
// threaded process may make only async-signal-safe calls, and allocating is not one.
struct Preparation {
    std::vector<char*> argv;
    std::vector<std::string> environment;
    std::vector<char*> envp; // into environment
    const char* folder; // null keeps ours
    std::optional<rlimit> openFiles;
};

// execve takes char* but writes nothing through them.
std::vector<char*> PointerVector(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const std::string& text : strings)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv = PointerVector(arguments);
    argv.insert(argv.begin(), const_cast<char*>(program.c_str()));
    return argv;
}

std::optional<rlimit> OpenFilesLimit(std::optional<rlim_t> softLimit)
{
    rlimit limit{};
    if (!softLimit || getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::nullopt;
    limit.rlim_cur = std::min(*softLimit, limit.rlim_max);
    return limit;
}

// A byte on the report pipe says the program did not start; its closing without one (at
// exec, as it is close-on-exec) says it did.
[[noreturn]] void ReportFailure(int report)
{
    const char failed = 1;
    (void)!write(report, &failed, 1);
    _exit(127);
}

[[noreturn]] void Exec(const Preparation& preparation, int report)
{
    if ((preparation.folder == nullptr || chdir(preparation.folder) == 0) &&
        (!preparation.openFiles || setrlimit(RLIMIT_NOFILE, &*preparation.openFiles) == 0))
        execve(preparation.argv[0], preparation.argv.data(), preparation.envp.data());
    ReportFailure(report);
}

// The process between us and the program ends as soon as it has forked it, so the program
// is handed to init (or the session's subreaper) and is none of ours.
[[noreturn]] void ForkProgram(const Preparation& preparation, int report)
{
    setsid();
    const pid_t program = fork();
    if (program == 0)
        Exec(preparation, report);
    if (program < 0)
        ReportFailure(report);
    _exit(0);
}

bool ReportedStart(int report)
{
    char failed = 0;
    ssize_t got = 0;
    do
        got = read(report, &failed, 1);
    while (got < 0 && errno == EINTR);
    return got == 0;
}

void Reap(pid_t child)
{
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& folder, std::optional<rlim_t> openFilesSoftLimit)
{
    Preparation preparation{ArgumentVector(program, arguments), StartedProgramEnvironment(), {},
                            folder.empty() ? nullptr : folder.c_str(), OpenFilesLimit(openFilesSoftLimit)};
    preparation.envp = PointerVector(preparation.environment);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0)
        ForkProgram(preparation, report[1]);
    close(report[1]);
    const bool started = child > 0 && ReportedStart(report[0]);
    close(report[0]);
    if (child > 0)
        Reap(child);
    return started;
}

} // namespace varnel::shell
