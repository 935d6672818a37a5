/*
 * Runs helper programs for tests and talks to them over two channels: lines on stdin and stdout,
 * and blocking D-Bus calls. The constructors wait for a first line, so what that line announces,
 * such as a server's bus name, is known before a test goes on. Waits are bounded, and failures
 * come back as empty strings, zeros, -1 or error replies.
 */
#include "peer_process.h"

#include "support/wait_until.h"

#include <QDBusConnection>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

namespace varnel::test {
namespace {

constexpr auto kStartBound = std::chrono::seconds(20);
constexpr int kControlTimeoutMs = 20000;

} // namespace

PeerProcess::PeerProcess(const QString& program, const QStringList& arguments)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    // The second condition ends the wait early for a program that cannot start or exits without a
    // line; firstLine_ then stays empty.
    WaitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, kStartBound);
    if (process_.canReadLine())
        firstLine_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

PeerProcess::~PeerProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString PeerProcess::NextLine(std::chrono::milliseconds bound)
{
    WaitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, bound);
    return process_.canReadLine() ? QString::fromLocal8Bit(process_.readLine()).trimmed() : QString();
}

void PeerProcess::WriteLine(const QString& line)
{
    process_.write((line + QLatin1Char('\n')).toLocal8Bit());
    // QProcess buffers writes until its events are handled, so the line is pushed out here.
    process_.waitForBytesWritten(1000);
}

void PeerProcess::KillHard()
{
    process_.kill(); // SIGKILL: no chance to say goodbye
}

bool PeerProcess::WaitForExit()
{
    return WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, kStartBound);
}

int PeerProcess::ExitCode() const
{
    // An exit code means something only after a normal exit; -1 stands for the other cases.
    if (process_.state() != QProcess::NotRunning || process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

ImageServer::ImageServer()
{
    const QString log = folder_.filePath(QStringLiteral("server.log"));
    // folder_ is declared before process_, so the process is gone before the folder with its log
    // is removed.
    process_ = std::make_unique<PeerProcess>(QStringLiteral(VARNEL_IMAGE_SERVER),
                                             QStringList{log});
    // The prefix is six characters: "ready :1.7" leaves ":1.7" as the bus name.
    if (process_->firstLine().startsWith(QLatin1String("ready ")))
        busName_ = process_->firstLine().mid(6);
}

ImageServer::~ImageServer()
{
    // A server that already exited normally is left alone. One that a test killed also has -1
    // here, but its Quit gets no reply, so it does not fail the test.
    if (!started() || process_->ExitCode() != -1 || Control(QStringLiteral("Quit")).type() != QDBusMessage::ReplyMessage)
        return;
    if (!process_->WaitForExit() || process_->ExitCode() != 0)
        ADD_FAILURE() << "the image server did not exit cleanly";
}

QDBusMessage ImageServer::Control(const QString& member, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(busName_, QStringLiteral("/org/varnel/test/ImageServer"),
                                                       QStringLiteral("org.varnel.Test.ImageServer"), member);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kControlTimeoutMs);
}

uint ImageServer::Publish(int tag)
{
    const QDBusMessage reply = Control(QStringLiteral("Publish"), {tag});
    // 0 means failure, as it does for a reply without arguments.
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toUInt() : 0;
}

QStringList ImageServer::LogLines() const
{
    QFile file(folder_.filePath(QStringLiteral("server.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

int ImageServer::CountInLog(const QString& line) const
{
    // Only whole lines count, not lines that merely contain the text.
    return static_cast<int>(LogLines().count(line));
}

bool ImageServer::WaitForLog(const QString& line) const
{
    return WaitUntil([&] { return LogLines().contains(line); });
}

} // namespace varnel::test
