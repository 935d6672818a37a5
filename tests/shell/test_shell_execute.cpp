/*
 * Tests ShellExecuteA from both ends. With RecordedLaunches in place of the launcher, the tests
 * look at the request it builds: how the parameters are split and which operations get through.
 * With the real launcher, they start small scripts in a temporary folder and check what the
 * program received, or which error code a failed start gives. A result above 32 means that the
 * program was started, not that it has finished, so those tests wait for a file the script renames
 * into place.
 */
#include "runtime/started_programs.h"
#include "shell/launcher.h"
#include "shell/shell_execute.h"
#include "support/case_name.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace varnel {
namespace {

using shell::LaunchRequest;

// Replaces the launcher while it lives and records what ShellExecuteA asked for.
class RecordedLaunches {
public:
    // The lambda refers to this object, so it must stay where it was built until the destructor
    // has put the previous launcher back. Two of them alive at once have to end in reverse order.
    RecordedLaunches()
        : previous_(shell::SetLauncher([this](const LaunchRequest& request) {
              requests.push_back(request);
              // Any value above 32 would do, as ShellExecuteA's callers read that as success.
              return 42;
          }))
    {
    }
    ~RecordedLaunches() { shell::SetLauncher(previous_); }

    // Declared before previous_, so the list already exists when the recording launcher is
    // installed.
    std::vector<LaunchRequest> requests;

private:
    shell::Launcher previous_;
};

struct SplitCase {
    const char* name;
    // May be null, which has to give the same empty argument list as "".
    const char* parameters;
    std::vector<std::string> arguments;
};

// gtest's own form of the text, with its tabs and quotes escaped, or NULL.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << testing::PrintToString(c.parameters); }

class ParameterSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ParameterSplitTest, SplitsLikeACommandLineWithoutAShell)
{
    RecordedLaunches launches;
    // A null operation stands for "open".
    EXPECT_GT(ShellExecuteA(0, nullptr, "/opt/Plugin/Plugin", GetParam().parameters, "/opt/Plugin/", 0), 32);
    ASSERT_EQ(launches.requests.size(), 1u);
    EXPECT_EQ(launches.requests[0].program, "/opt/Plugin/Plugin");
    EXPECT_EQ(launches.requests[0].arguments, GetParam().arguments);
    EXPECT_EQ(launches.requests[0].workingFolder, "/opt/Plugin/");
}

// Runs of blanks and tabs separate arguments and never produce empty ones. Double quotes hold an
// argument together and are dropped, while single quotes are ordinary characters: 'a b' becomes
// the two arguments 'a and b'.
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
    // Only the two accepted calls reached the launcher, so "print" was turned down before any
    // launch. "OPEN" shows that case does not matter.
    EXPECT_EQ(launches.requests.size(), 2u);
}

// The real launcher, on a stand-in program that writes where it ran and what it got.
class StartDetachedTest : public ::testing::Test {
protected:
    StartDetachedTest()
    {
        // A folder apart from the script's own, so that the pwd it prints tells the working folder
        // from the place of the program.
        QDir(folder.path()).mkdir(QStringLiteral("work"));
        script = folder.filePath(QStringLiteral("stand-in"));
        // The output is written under another name and then renamed, so once ran.txt exists it is
        // complete. The single arg() call fills in all three %1, and the shell's printf repeats
        // its format to give each argument a line of its own.
        WriteFile(script, QStringLiteral("#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                              .arg(Output())
                              .toUtf8());
        // A newly written file is not executable, and without this the start would be refused like
        // that of plain.txt below.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    static void WriteFile(const QString& path, const QByteArray& content)
    {
        // The file is closed when this function returns, so its content is on disk before a test
        // starts it. Linux also refuses to execute a file that is still open for writing.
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
    // The slash at the end is accepted as part of the folder, and pwd prints the path without it.
    const QByteArray directory = (Work() + QLatin1Char('/')).toLocal8Bit();
    EXPECT_GT(ShellExecuteA(0, nullptr, file.constData(), "first $HOME 'x;y'", directory.constData(), 0), 32);

    ASSERT_TRUE(test::WaitUntil([&] { return QFile::exists(Output()); })) << "the stand-in did not run";
    QFile output(Output());
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    // Skips the empty piece after the last newline, which would otherwise count as a fifth line.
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
    // The first four rows have a good folder and a bad file, the last a good file and a missing
    // folder, so the codes tell which of the two was at fault. An empty name counts as a file not
    // found, and plain.txt is refused because it has no execute permission.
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

TEST_F(StartDetachedTest, AFolderThatCannotBeEnteredStartsNothing)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root enters any folder";
    const QString locked = folder.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("locked")));
    // On a folder the execute permission is the right to enter it, so this one exists and can be
    // listed but not used as a working folder.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray file = script.toLocal8Bit();
    const QByteArray directory = locked.toLocal8Bit();
    // The folder does exist, so the answer differs from the PathNotFound of a missing one.
    EXPECT_EQ(ShellExecuteA(0, nullptr, file.constData(), "", directory.constData(), 0), shell_errors::BadFormat);
    // So that the temporary folder can be removed.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(StartDetachedTest, AnExecutableTheSystemCannotRunIsABadFormat)
{
    const QString garbage = folder.filePath(QStringLiteral("garbage"));
    // Without "#!" and not a binary: the kernel refuses it, and only a start that fell back
    // to a shell would run it.
    WriteFile(garbage, "echo garbage > started\n");
    // With the execute permission set, the file gets past the AccessDenied that plain.txt meets,
    // and the refusal comes from its content.
    QFile::setPermissions(garbage, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray file = garbage.toLocal8Bit();
    const QByteArray directory = Work().toLocal8Bit();
    EXPECT_EQ(ShellExecuteA(0, nullptr, file.constData(), "", directory.constData(), 0), shell_errors::BadFormat);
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
    // An empty value withdraws the variable instead of passing it on empty. The script can tell
    // the two apart: ${NAME-unset} prints "unset" only for a variable that does not exist, and an
    // empty one would leave nothing between the bars.
    SetStartedProgramVariable("VARNEL_TEST_TAKEN_BACK", "");
    // Built by hand and given straight to StartDetached, so that the script reaches sh as one
    // argument with its blanks and quotes untouched. Its relative file names land in the working
    // folder.
    const LaunchRequest request{"/bin/sh",
                                {"-c", "printf '%s|' \"$VARNEL_TEST_REPLACED\" \"$VARNEL_TEST_ADDED\" "
                                       "\"$VARNEL_TEST_KEPT\" \"${VARNEL_TEST_TAKEN_BACK-unset}\" "
                                       "> env.tmp && mv env.tmp env.txt"},
                                Work().toLocal8Bit().toStdString()};
    const int32_t started = StartDetached(request);
    // Withdrawn before the first assertion that could end the test, so that no later test's
    // program inherits them.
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
