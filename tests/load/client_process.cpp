/*
 * Turns each workload struct into a grid_client command line, starts the process in the
 * constructor and follows it by the lines it prints. Output stays in QProcess until ReadLines
 * moves it to lines_, which both waits do, so Output() shows only what a wait has collected. The
 * client reads its arguments by position, so their order here must match its main.
 */
#include "client_process.h"

#include "support/wait_until.h"

#include <QFile>

#include <signal.h>

namespace varnel::load {

namespace {

QStringList ArgumentsOf(const UnreadReads& reads)
{
    QStringList arguments{QStringLiteral("unread"), QString::number(reads.count),
                          reads.shared ? QStringLiteral("shared") : QStringLiteral("inline"),
                          QString::number(reads.connections)};
    // The client takes the size as a pair or not at all, so one side other than 0 sends both:
    // count 4, shared, 2 connections and no size gives "unread 4 shared 2".
    if (reads.width != 0 || reads.height != 0)
        arguments << QString::number(reads.width) << QString::number(reads.height);
    return arguments;
}

QStringList ArgumentsOf(const GridWrites& writes)
{
    QStringList arguments{QString::number(writes.id), QString::number(writes.rounds)};
    if (writes.width != 0 || writes.height != 0)
        arguments << QString::number(writes.width) << QString::number(writes.height);
    return arguments;
}

} // namespace

ClientProcess::ClientProcess(const GridWrites& writes) : ClientProcess(ArgumentsOf(writes)) {}

ClientProcess::ClientProcess(const PipelinedWrites& writes)
    : ClientProcess(QStringList{QStringLiteral("pipeline"), QString::number(writes.id), QString::number(writes.count)})
{
}

ClientProcess::ClientProcess(const StreamedWrites& writes)
    : ClientProcess(QStringList{QStringLiteral("stream"), QString::number(writes.id), QString::number(writes.inFlight),
                                QString::number(writes.count), QString::number(writes.width), QString::number(writes.height)})
{
}

ClientProcess::ClientProcess(WaitingRead) : ClientProcess(QStringList{QStringLiteral("wait")}) {}

ClientProcess::ClientProcess(const UnreadReads& reads) : ClientProcess(ArgumentsOf(reads)) {}

ClientProcess::ClientProcess(const SparseWrites& writes)
    : ClientProcess(QStringList{QStringLiteral("sparse"), QString::number(writes.count)})
{
}

ClientProcess::ClientProcess(const DescriptorFlood& flood)
    : ClientProcess(QStringList{QStringLiteral("descriptors"), QString::number(flood.count),
                                QString::number(flood.descriptorsPerCall)})
{
}

ClientProcess::ClientProcess(const HeavyCalls& calls)
    : ClientProcess(QStringList{QStringLiteral("heavy"), QString::number(calls.count), QString::number(calls.mebibytes),
                                calls.kind})
{
}

ClientProcess::ClientProcess(const QStringList& arguments)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(VARNEL_GRID_CLIENT), arguments);
}

ClientProcess::~ClientProcess()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    Signal(SIGCONT); // a stopped process cannot take its kill
    process_.kill();
    process_.waitForFinished(5000);
}

void ClientProcess::ReadLines()
{
    // A line still without its newline stays buffered for a later call, so lines_ holds whole
    // lines only.
    while (process_.canReadLine())
        lines_.append(QString::fromLocal8Bit(process_.readLine()).trimmed());
}

bool ClientProcess::HasLine(const QString& prefix) const
{
    for (const QString& line : lines_)
        if (line.startsWith(prefix))
            return true;
    return false;
}

// Lines are kept, so a prefix printed before the call counts at once. The wait also stops when the
// process ends, rather than using up the bound.
bool ClientProcess::WaitForLine(const QString& prefix, std::chrono::milliseconds bound)
{
    test::WaitUntil(
        [&] {
            ReadLines();
            return HasLine(prefix) || process_.state() == QProcess::NotRunning;
        },
        bound);
    ReadLines();
    return HasLine(prefix);
}

bool ClientProcess::WaitForSuccess(std::chrono::milliseconds bound)
{
    const bool ended = test::WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, bound);
    ReadLines();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

void ClientProcess::Signal(int signal) const
{
    // The id is 0 when no process runs, and kill with 0 would signal the test's own process group.
    if (process_.processId() > 0)
        ::kill(static_cast<pid_t>(process_.processId()), signal);
}

qint64 ResidentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files in /proc report size 0, so the loop runs until a read comes back empty. "VmRSS:
    // 5120 kB" gives 5120.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace varnel::load
