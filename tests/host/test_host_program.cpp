// The built Varnel as a person starts it from a terminal, on the test's private bus and
// Qt's offscreen platform: what its command line answers, refuses and opens, and the
// README's busctl example run word for word against it.
#include "client/client_process.h"
#include "support/case_name.h"
#include "support/private_session_bus.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

QString HostProgram() { return QDir(QStringLiteral(VARNEL_BIN_DIR)).filePath(QStringLiteral("Varnel")); }

struct ProcessRun {
    int exitCode = -1; // -1 when it crashed or ran out of time
    QString out;
    QString err;
};

ProcessRun Finish(QProcess& process)
{
    if (!WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 20s)) {
        process.kill();
        process.waitForFinished();
    }
    const bool exited = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::Crashed;
    return {exited ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QProcessEnvironment Environment(const QString& platform)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    return environment;
}

// A terminal without any display and no platform named: the toolkit, were it started as
// usual, would end the program.
QProcessEnvironment NoDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(variable));
    return environment;
}

ProcessRun RunHost(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(HostProgram(), arguments);
    return Finish(host);
}

// A command line and what the host is to say to it.
struct CommandCase {
    const char* name;
    QStringList arguments;
    QString says;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class AnswersWithoutDisplay : public testing::TestWithParam<CommandCase> {};

TEST_P(AnswersWithoutDisplay, OnStandardOutput)
{
    const ProcessRun run = RunHost(GetParam().arguments, NoDisplay());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.section(QLatin1Char('\n'), 0, 0), GetParam().says) << run.out.toStdString();
    EXPECT_EQ(run.err, QString());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AnswersWithoutDisplay,
    testing::Values(CommandCase{"Help", {"--help"}, "Usage: varnel [OPTION]... [PICTURE]"},
                    CommandCase{"Version", {"--version"}, "varnel " VARNEL_VERSION},
                    CommandCase{"VersionAmongTheToolkitsOptions", {"-platform", "xcb", "--version"},
                               "varnel " VARNEL_VERSION}),
    RowName{});

// Where the host is started: on a display, or in a terminal without any.
enum class Session { Display, NoDisplay };

class Refuses : public testing::TestWithParam<std::tuple<CommandCase, Session>> {};

std::string SessionRowName(const testing::TestParamInfo<Refuses::ParamType>& info)
{
    const auto& [command, session] = info.param;
    return std::string(command.name) + (session == Session::Display ? "OnADisplay" : "WithoutDisplay");
}

TEST_P(Refuses, WithTheUsageAndStatus2)
{
    const auto& [command, session] = GetParam();
    const ProcessRun run = RunHost(command.arguments,
                                   session == Session::Display ? Environment(QStringLiteral("offscreen")) : NoDisplay());
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("varnel: ") + command.says + QStringLiteral("\nUsage: varnel")))
        << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Refuses,
    testing::Combine(
        testing::Values(CommandCase{"AnUnknownOption", {"--bogus"}, "unknown option '--bogus'"},
                        CommandCase{"APictureNamedLikeAnOptionWithoutDoubleDash",
                                    {"-reverse", "-style", "fusion", "-x.bmp"}, "unknown option '-x.bmp'"},
                        CommandCase{"TwoPictures", {"a.bmp", "b.bmp"}, "one picture only: 'b.bmp' is a second one"}),
        testing::Values(Session::Display, Session::NoDisplay)),
    SessionRowName);

// A command line the host would run with: without a display it says so in one line and
// ends with status 1, never with the toolkit's abort.
class EndsWithoutDisplay : public testing::TestWithParam<CommandCase> {};

TEST_P(EndsWithoutDisplay, SayingSoInOneLine)
{
    // A session's own runtime folder, as a desktop login gives one, keeps the toolkit quiet.
    const QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment environment = NoDisplay();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const ProcessRun run = RunHost(GetParam().arguments, environment);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.err, GetParam().says);
    EXPECT_EQ(run.out, QString());
}

const QString kNoDisplay = QStringLiteral("varnel: no display to show the window on: DISPLAY and WAYLAND_DISPLAY are not set\n");

INSTANTIATE_TEST_SUITE_P(
    CommandLines, EndsWithoutDisplay,
    testing::Values(CommandCase{"NoArguments", {}, kNoDisplay},
                    CommandCase{"APicture", {"a.bmp"}, kNoDisplay},
                    CommandCase{"TheToolkitsOwnOptions", {"-style", "fusion", "-reverse"}, kNoDisplay}),
    RowName{});

// The host started in a folder of the test's own, until the test ends.
class RunningHost : public testing::Test {
protected:
    void TearDown() override
    {
        host_.kill();
        host_.waitForFinished();
    }

    QString File(const QString& name) const { return QDir(folder_.path()).filePath(name); }

    // launcher, when given, is a command that runs the host in its own process (prlimit).
    void Start(const QStringList& arguments, const QStringList& launcher = {})
    {
        ASSERT_TRUE(folder_.isValid());
        host_.setProcessEnvironment(Environment(QStringLiteral("offscreen")));
        host_.setWorkingDirectory(folder_.path());
        if (launcher.isEmpty())
            host_.start(HostProgram(), arguments);
        else
            host_.start(launcher.first(), launcher.mid(1) + QStringList{HostProgram()} + arguments);
        ASSERT_TRUE(host_.waitForStarted()) << host_.errorString().toStdString();
    }

    // Waits (bounded) until varnel-image finds a published picture, and says what it found.
    ClientRun Published()
    {
        ClientRun run;
        WaitUntil([&] {
            run = RunClient({QStringLiteral("info")});
            return run.exitCode == 0 || host_.state() == QProcess::NotRunning;
        }, 20s);
        return run;
    }

    QTemporaryDir folder_;
    QProcess host_;
};

class OpensAfterDoubleDash : public RunningHost, public testing::WithParamInterface<const char*> {};

TEST_P(OpensAfterDoubleDash, APictureNamedLikeAnOption)
{
    QImage picture(5, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(File(QString::fromLatin1(GetParam())), "BMP"));
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("--"), QString::fromLatin1(GetParam())}));

    ASSERT_EQ(Published().exitCode, 0) << "the host published nothing";
    ASSERT_EQ(RunClient({QStringLiteral("get"), File(QStringLiteral("shown.bmp"))}).exitCode, 0);
    EXPECT_EQ(QImage(File(QStringLiteral("shown.bmp"))).pixel(4, 3), QColor(Qt::blue).rgb());
}

// "-reverse" is one of the toolkit's own options, which it would take from anywhere.
INSTANTIATE_TEST_SUITE_P(Names, OpensAfterDoubleDash, testing::Values("-x.bmp", "-reverse"),
                         [](const auto& info) { return CaseName(info.param); });

TEST_F(RunningHost, PublishesItsPictureAnewWhenTheSessionBusRestarts)
{
    // A bus of this test's own, which it may end; the host and the clients use it.
    const std::unique_ptr<PrivateSessionBus> bus = PrivateSessionBus::Start();
    QImage picture(6, 5, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(File(QStringLiteral("picture.bmp")), "BMP"));
    ASSERT_NO_FATAL_FAILURE(Start({File(QStringLiteral("picture.bmp"))}));
    ASSERT_EQ(Published().exitCode, 0) << "the host published nothing";

    bus->Restart();
    // The host tries again for 10 s; Published waits up to 20 s.
    const ClientRun found = Published();
    ASSERT_EQ(found.exitCode, 0) << "the host did not come back on the new bus: " << found.err.toStdString();
    EXPECT_TRUE(found.out.contains(QString::number(host_.processId()))) << found.out.toStdString();
    ASSERT_EQ(RunClient({QStringLiteral("get"), File(QStringLiteral("again.bmp"))}).exitCode, 0);
    EXPECT_EQ(QImage(File(QStringLiteral("again.bmp"))).pixel(5, 4), QColor(Qt::blue).rgb());
}

// The README's shell block that writes the picture through busctl.
QString ReadmeBusctlExample()
{
    QFile readme(QStringLiteral(VARNEL_README));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression block(QStringLiteral("```sh\\n(.*?)```"), QRegularExpression::DotMatchesEverythingOption);
    for (auto match = block.globalMatch(QString::fromUtf8(readme.readAll())); match.hasNext();)
        if (const QString commands = match.next().captured(1); commands.contains(QStringLiteral("busctl --user set-property")))
            return commands;
    return {};
}

TEST_F(RunningHost, TheReadmeBusctlExampleWritesAPictureOfTwoPixels)
{
    const QString example = ReadmeBusctlExample();
    ASSERT_FALSE(example.isEmpty()) << "no busctl example in " VARNEL_README;
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(File(QStringLiteral("picture.bmp")), "BMP"));
    ASSERT_NO_FATAL_FAILURE(Start({File(QStringLiteral("picture.bmp"))}));
    ASSERT_EQ(Published().exitCode, 0) << "the host published nothing";

    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), QStringLiteral(VARNEL_BIN_DIR ":") + environment.value(QStringLiteral("PATH")));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("bash"), {QStringLiteral("-euc"), example});
    const ProcessRun run = Finish(shell);
    ASSERT_EQ(run.exitCode, 0) << example.toStdString() << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("picture: 2 x 1 pixels\n"))) << run.out.toStdString();

    ASSERT_EQ(RunClient({QStringLiteral("get"), File(QStringLiteral("written.bmp"))}).exitCode, 0);
    const QImage written(File(QStringLiteral("written.bmp")));
    ASSERT_EQ(written.size(), QSize(2, 1));
    EXPECT_EQ(written.pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_EQ(written.pixel(1, 0), QColor(Qt::green).rgb());
}

} // namespace
} // namespace varnel::test
