#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace varnel::test {

// The built varnel-image, in the programs' folder.
QString ClientProgram();

struct ClientRun {
    int exitCode = -1; // -1 when it crashed or ran out of time
    QString out;
    QString err;
};

// Runs program to its end, within a bound, while the test's own bus objects go on answering.
// inChild as for RunClient.
ClientRun RunProgram(const QString& program, const QStringList& arguments, const std::function<void()>& inChild = {});

// Runs varnel-image to its end, within a bound, running the test's events meanwhile.
// inChild runs in the new process just before the program starts, to set limits or the
// umask; it may only make system calls.
ClientRun RunClient(const QStringList& arguments, const std::function<void()>& inChild = {});

// RunClient with fileName's bytes, whatever they are, as the last argument. QProcess passes
// arguments as text, which a name that is not valid UTF-8 does not survive; so a shell
// makes the argument from the bytes spelled in octal.
ClientRun RunClientOnFile(const QStringList& arguments, const QByteArray& fileName);

// `varnel-image OPTIONS get file`, and the picture it wrote (null when it wrote none); the
// file is removed again.
QImage GetPictureWith(const QStringList& options, const QString& file);

// varnel-image run beside the test, killed at the end if it still runs.
class BackgroundClient {
public:
    explicit BackgroundClient(const QStringList& arguments);
    ~BackgroundClient();

    // Waits (at most bound) for its end; its run as RunClient reports it.
    ClientRun Finish(std::chrono::milliseconds bound = std::chrono::seconds(20));
    qint64 pid() const { return process_.processId(); }

protected:
    QProcess process_;
    QString err_;
};

// A `varnel-image watch` that runs beside the test.
class WatchingClient : public BackgroundClient {
public:
    WatchingClient();

    // Waits (bounded) until it says that it watches, and so takes interrupts cleanly.
    bool WaitUntilWatching();
    // Waits (bounded) for its next line on stdout.
    QString NextLine();
    void Interrupt();
};

} // namespace varnel::test
