/*
 * Runs varnel-image, or another program, as a child process and collects its exit code and output
 * for a test. Runs to the end all pass through RunProgram, while the background clients keep their
 * process as a member and are collected by Finish. Waiting is done by polling the process state
 * with WaitUntil, under a time limit.
 */
#include "client_process.h"

#include "support/wait_until.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

// The state is checked first because a QProcess still running reports the defaults, a normal exit
// with code 0, which would pass for success.
int ExitCodeOf(const QProcess& process)
{
    return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
               ? process.exitCode()
               : -1;
}

// Every byte as printf's %b spells it in octal, so the text is plain ASCII.
QString OctalEscapes(const QByteArray& bytes)
{
    QString escaped;
    // Byte 0xE9 becomes \0351. Always three digits, so that a digit following in the name is not
    // taken into the escape.
    for (const char byte : bytes)
        escaped += QStringLiteral("\\0%1").arg(uint(static_cast<unsigned char>(byte)), 3, 8, QLatin1Char('0'));
    return escaped;
}

} // namespace

ClientRun RunProgram(const QString& program, const QStringList& arguments, const std::function<void()>& inChild)
{
    QProcess process;
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(program, arguments);
    if (!WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 30s)) {
        // A killed program counts as crashed, so the run reports -1, with whatever it had printed
        // until then.
        process.kill();
        process.waitForFinished();
    }
    return {ExitCodeOf(process), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString ClientProgram() { return QDir(QStringLiteral(VARNEL_BIN_DIR)).filePath(QStringLiteral("varnel-image")); }

ClientRun RunClient(const QStringList& arguments, const std::function<void()>& inChild)
{
    return RunProgram(ClientProgram(), arguments, inChild);
}

ClientRun RunClientOnFile(const QStringList& arguments, const QByteArray& fileName)
{
    // $1 holds the escapes; after the shift, "$@" is the program with its options, and the decoded
    // name goes last. exec puts the program in the shell's place, so the exit status is its own.
    const QString lastFromEscapes = QStringLiteral("last=$(printf '%b' \"$1\"); shift; exec \"$@\" \"$last\"");
    return RunProgram(QStringLiteral("/bin/sh"),
                    QStringList{QStringLiteral("-c"), lastFromEscapes, QStringLiteral("sh"), OctalEscapes(fileName),
                                ClientProgram()} +
                        arguments,
                    {});
}

QImage GetPictureWith(const QStringList& options, const QString& file)
{
    const ClientRun run = RunClient(options + QStringList{QStringLiteral("get"), file});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage picture(file);
    // The picture is in memory by now. A failed run gets here too, since EXPECT_EQ does not
    // return.
    QFile::remove(file);
    return picture;
}

BackgroundClient::BackgroundClient(const QStringList& arguments) { process_.start(ClientProgram(), arguments); }

BackgroundClient::~BackgroundClient()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

WatchingClient::WatchingClient() : BackgroundClient({QStringLiteral("watch")}) {}

bool WatchingClient::WaitUntilWatching()
{
    return WaitUntil(
        [&] {
            // Reading drains the pipe, so the text is kept in err_ for Finish to report in full.
            err_ += QString::fromUtf8(process_.readAllStandardError());
            // An early end also stops the wait, instead of using up the 20 seconds; the state
            // check after it turns that into false.
            return err_.contains(QStringLiteral("watching")) || process_.state() == QProcess::NotRunning;
        },
        20s) &&
           process_.state() == QProcess::Running;
}

QString WatchingClient::NextLine()
{
    // Once the client has ended, lines still buffered are handed out, then empty strings, the same
    // as on a timeout.
    if (!WaitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, 20s))
        return {};
    return QString::fromUtf8(process_.readLine()).trimmed();
}

void WatchingClient::Interrupt() { ::kill(static_cast<pid_t>(process_.processId()), SIGINT); }

ClientRun BackgroundClient::Finish(std::chrono::milliseconds bound)
{
    // On a timeout the client runs on and the exit code is -1; the destructor kills it. The output
    // returned lacks the lines NextLine already took.
    WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, bound);
    err_ += QString::fromUtf8(process_.readAllStandardError());
    return {ExitCodeOf(process_), QString::fromUtf8(process_.readAllStandardOutput()), err_};
}

} // namespace varnel::test
