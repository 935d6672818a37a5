#include "runtime/open_files_limit.h"
#include "runtime/started_programs.h"
#include "shell/launcher.h"
#include "shell/shell_execute.h"
#include "support/case_name.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnel {
namespace {

using shell::LaunchRequest;

// Replaces the launcher while it lives and records what ShellExecuteA asked for.
class RecordedLaunches {
public:
    RecordedLaunches()
        : previous_(shell::SetLauncher([this](const LaunchRequest& request) {
              requests.push_back(request);
              return 42;
          }))
    {
    }
    ~RecordedLaunches() { shell::SetLauncher(previous_); }

    std::vector<LaunchRequest> requests;

private:
    shell::Launcher previous_;
};

struct SplitCase {
    const char* name;
    const char* parameters;
    std::vector<std::string> arguments;
};

// gtest's own form of the text, with its tabs and quotes escaped, or NULL.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << testing::PrintToString(c.parameters); }

class ParameterSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ParameterSplitTest, SplitsLikeACommandLineWithoutAShell)
{
    RecordedLaunches launches;
    EXPECT_GT(ShellExecuteA(0, nullptr, "/opt/Plugin/Plugin", GetParam().parameters, "/opt/Plugin/", 0), 32);
    ASSERT_EQ(launches.requests.size(), 1u);
    EXPECT_EQ(launches.requests[0].program, "/opt/Plugin/Plugin");
    EXPECT_EQ(launches.requests[0].arguments, GetParam().arguments);
    EXPECT_EQ(launches.requests[0].workingFolder, "/opt/Plugin/");
}

INSTANTIATE_TEST_SUITE_P(Parameters, ParameterSplitTest,
                         ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"Null", nullptr, {}},
                                           SplitCase{"OnlyBlanks", " \t ", {}},
                                           SplitCase{"BlanksAndTabs", "  one\ttwo  three ", {"one", "two", "three"}},
                                           SplitCase{"DoubleQuotes", "\"/my pictures/a.bmp\" -v",
                                                     {"/my pictures/a.bmp", "-v"}},
                                           SplitCase{"NoShell", "'a b' $HOME;x `id` | rm",
                                                     {"'a", "b'", "$HOME;x", "`id`", "|", "rm"}}),
                         test::RowName{});

TEST(ShellExecuteTest, RefusesOperationsOtherThanOpen)
{
    RecordedLaunches launches;
    EXPECT_GT(ShellExecuteA(0, "open", "/bin/true", "", "", 0), 32);
    EXPECT_GT(ShellExecuteA(0, "OPEN", "/bin/true", "", "", 0), 32);
    EXPECT_EQ(ShellExecuteA(0, "print", "/bin/true", "", "", 0), shell_errors::NoAssociation);
    EXPECT_EQ(launches.requests.size(), 2u);
}

// The real launcher, on a stand-in program that writes where it ran and what it got.
class StartDetachedTest : public ::testing::Test {
protected:
    StartDetachedTest()
    {
        QDir(folder.path()).mkdir(QStringLiteral("work"));
        script = folder.filePath(QStringLiteral("stand-in"));
        WriteFile(script, QStringLiteral("#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                              .arg(Output())
                              .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    static void WriteFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString Output() const { return folder.filePath(QStringLiteral("ran.txt")); }
    QString Work() const { return folder.filePath(QStringLiteral("work")); }

    QTemporaryDir folder;
    QString script;
};

TEST_F(StartDetachedTest, StartsTheFileInTheWorkingFolderWithTheArgumentsAsTheyAre)
{
    const QByteArray file = script.toLocal8Bit();
    const QByteArray directory = (Work() + QLatin1Char('/')).toLocal8Bit();
    EXPECT_GT(ShellExecuteA(0, nullptr, file.constData(), "first $HOME 'x;y'", directory.constData(), 0), 32);

    ASSERT_TRUE(test::WaitUntil([&] { return QFile::exists(Output()); })) << "the stand-in did not run";
    QFile output(Output());
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(output.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{Work(), QStringLiteral("first"), QStringLiteral("$HOME"), QStringLiteral("'x;y'")}));
}

TEST_F(StartDetachedTest, SaysWhyNothingStarted)
{
    const QString plain = folder.filePath(QStringLiteral("plain.txt"));
    WriteFile(plain, "not a program");
    struct Case {
        QString file;
        QString directory;
        int32_t result;
    };
    const std::vector<Case> cases{
        {folder.filePath(QStringLiteral("missing")), Work(), shell_errors::FileNotFound},
        {QString(), Work(), shell_errors::FileNotFound},
        {plain, Work(), shell_errors::AccessDenied},
        {Work(), Work(), shell_errors::AccessDenied}, // a folder
        {script, folder.filePath(QStringLiteral("no-such-folder")), shell_errors::PathNotFound},
    };
    for (const Case& each : cases) {
        const QByteArray file = each.file.toLocal8Bit();
        const QByteArray directory = each.directory.toLocal8Bit();
        EXPECT_EQ(ShellExecuteA(0, nullptr, file.constData(), "", directory.constData(), 0), each.result)
            << each.file.toStdString();
    }
    EXPECT_FALSE(QFile::exists(Output()));
}

TEST_F(StartDetachedTest, AnExecutableTheSystemCannotRunIsABadFormat)
{
    const QString garbage = folder.filePath(QStringLiteral("garbage"));
    // Without "#!" and not a binary: the kernel refuses it, and only a start that fell back
    // to a shell would run it.
    WriteFile(garbage, "echo garbage > started\n");
    QFile::setPermissions(garbage, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray file = garbage.toLocal8Bit();
    const QByteArray directory = Work().toLocal8Bit();
    EXPECT_EQ(ShellExecuteA(0, nullptr, file.constData(), "", directory.constData(), 0), shell_errors::BadFormat);
}

// What the process that starts the program reports in its exit status.
enum StarterResult { kStarted = 0, kNotLowered = 1, kNotStarted = 2, kLeftAChild = 3 };

// Does what the host does, started by a session with a soft limit of `soft`: raises it,
// then starts the program.
[[noreturn]] void StartAfterRaising(const LaunchRequest& request, rlim_t soft, rlim_t hard)
{
    const rlimit session{soft, hard};
    if (setrlimit(RLIMIT_NOFILE, &session) != 0)
        _exit(kNotLowered);
    RaiseOpenFilesLimit();
    if (shell::StartDetached(request) <= 32)
        _exit(kNotStarted);
    _exit(waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD ? kStarted : kLeftAChild);
}

// Run in a child process, so that the test program's own limits stay as they were.
TEST_F(StartDetachedTest, TheProgramGetsTheSoftLimitOfOpenFilesTheHostWasStartedWith)
{
    rlimit current{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &current), 0);
    // Below the test's own hard limit, as lowering it needs no privilege.
    const rlim_t hard = std::min<rlim_t>(current.rlim_max, 4096);
    const rlim_t soft = 256;
    ASSERT_GT(hard, soft);
    const LaunchRequest request{"/bin/sh", {"-c", "ulimit -Sn > limit.tmp && mv limit.tmp limit.txt"},
                                Work().toLocal8Bit().toStdString()};

    const pid_t starter = fork();
    if (starter == 0)
        StartAfterRaising(request, soft, hard);
    int status = 0;
    ASSERT_EQ(waitpid(starter, &status, 0), starter);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), kStarted) << "the program is not started, or is left the host's child";

    QFile limit(Work() + QStringLiteral("/limit.txt"));
    ASSERT_TRUE(test::WaitUntil([&] { return limit.exists(); })) << "the program did not run";
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    EXPECT_EQ(limit.readAll().trimmed(), QByteArray::number(qulonglong(soft)));
}

// What a lower layer sets (the broker: which host this is) reaches the program, in place
// of a value of the same name in this process's own environment.
TEST_F(StartDetachedTest, TheProgramGetsTheVariablesSetForStartedPrograms)
{
    qputenv("VARNEL_TEST_REPLACED", "ours");
    qputenv("VARNEL_TEST_KEPT", "kept");
    SetStartedProgramVariable("VARNEL_TEST_REPLACED", "theirs");
    SetStartedProgramVariable("VARNEL_TEST_ADDED", "added");
    SetStartedProgramVariable("VARNEL_TEST_TAKEN_BACK", "set");
    SetStartedProgramVariable("VARNEL_TEST_TAKEN_BACK", "");
    const LaunchRequest request{"/bin/sh",
                                {"-c", "printf '%s|' \"$VARNEL_TEST_REPLACED\" \"$VARNEL_TEST_ADDED\" "
                                       "\"$VARNEL_TEST_KEPT\" \"${VARNEL_TEST_TAKEN_BACK-unset}\" "
                                       "> env.tmp && mv env.tmp env.txt"},
                                Work().toLocal8Bit().toStdString()};
    const int32_t started = StartDetached(request);
    SetStartedProgramVariable("VARNEL_TEST_REPLACED", "");
    SetStartedProgramVariable("VARNEL_TEST_ADDED", "");
    ASSERT_GT(started, 32);

    QFile environment(Work() + QStringLiteral("/env.txt"));
    ASSERT_TRUE(test::WaitUntil([&] { return environment.exists(); })) << "the program did not run";
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    EXPECT_EQ(environment.readAll(), QByteArray("theirs|added|kept|unset|"));
}

} // namespace
} // namespace varnel
