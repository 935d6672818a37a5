#pragma once

#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <chrono>
#include <memory>

namespace varnel::test {

// A second process of the test's own on the test's private bus: it is started, waited
// for with a bound until it prints its first line, and killed when the test is done.
class PeerProcess {
public:
    // Starts program and waits (bounded) for its first line; started() tells whether one came.
    PeerProcess(const QString& program, const QStringList& arguments);
    ~PeerProcess();

    bool started() const { return !firstLine_.isEmpty(); }
    const QString& firstLine() const { return firstLine_; }
    qint64 pid() const { return process_.processId(); }

    // Waits (at most bound) for its next line on stdout; "" when none came.
    QString NextLine(std::chrono::milliseconds bound);
    // Writes line and a newline to its stdin.
    void WriteLine(const QString& line);

    void KillHard();
    // Waits (bounded) for the process to end.
    bool WaitForExit();
    // After a normal exit: its exit code; -1 when it crashed, was killed or still runs.
    int ExitCode() const;

private:
    QProcess process_;
    QString firstLine_;
};

// The image server (image_server_main.cpp) with its log and its control interface.
class ImageServer {
public:
    // The class of MyImage, which "Varnel.MyImage" names.
    static constexpr const char* kClsid = "{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}";

    ImageServer();
    // A server still running is asked to quit, and must exit cleanly: a crash or a
    // sanitizer's report on the way out fails the test.
    ~ImageServer();

    bool started() const { return process_->started(); }
    const QString& busName() const { return busName_; }

    // A call of the control interface; the reply (an error reply when it failed).
    QDBusMessage Control(const QString& member, const QVariantList& arguments = {});
    uint Publish(int tag);

    QStringList LogLines() const;
    int CountInLog(const QString& line) const;
    // Waits (bounded) until the log holds this line.
    bool WaitForLog(const QString& line) const;

    PeerProcess& process() { return *process_; }

private:
    QTemporaryDir folder_;
    std::unique_ptr<PeerProcess> process_;
    QString busName_;
};

} // namespace varnel::test
