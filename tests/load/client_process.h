#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace varnel::load {

// What one grid_client process (grid_client_main.cpp) does: rounds writes of grids filled
// with id, each read back; of width x height, or of the host's size while both are 0.
struct GridWrites {
    int id = 0;
    int rounds = 0;
    int width = 0;
    int height = 0;
};
// count writes of grids filled with id, sent at once on one connection.
struct PipelinedWrites {
    int id = 0;
    int count = 0;
};
// Inline writes of grids of width x height (the host's size when both are 0) filled with id, inFlight of them sent and
// unanswered at a time, until count are sent or the test sends a line.
struct StreamedWrites {
    int id = 0;
    int inFlight = 0;
    int count = 0;
    int width = 0;
    int height = 0;
};
// One read of ImageData, made when the test sends a line.
struct WaitingRead {};
// count reads of ImageData sent at once on each of connections connections, whose replies
// are read only once the test sends a line: inline, or in sealed memory with shared; after a
// write of a grid of width x height when they are not 0.
struct UnreadReads {
    int count = 0;
    bool shared = false;
    int connections = 1;
    int width = 0;
    int height = 0;
};
// count writes of sealed grids of about 1 GiB that have no pages, sent at once.
struct SparseWrites {
    int count = 0;
};
// count calls of Invoke sent at once, each carrying an array of about mebibytes of cheap
// elements of kind: "av" (bytes, as Invoke's arguments), "ai", "aay" or "as".
struct HeavyCalls {
    int count = 0;
    int mebibytes = 0;
    QString kind;
};
// count calls, each carrying descriptorsPerCall descriptors, sent at once.
struct DescriptorFlood {
    int count = 0;
    int descriptorsPerCall = 0;
};

// One grid_client process and the lines it has printed.
class ClientProcess {
public:
    explicit ClientProcess(const GridWrites& writes);
    explicit ClientProcess(const PipelinedWrites& writes);
    explicit ClientProcess(const StreamedWrites& writes);
    explicit ClientProcess(WaitingRead);
    explicit ClientProcess(const UnreadReads& reads);
    explicit ClientProcess(const SparseWrites& writes);
    explicit ClientProcess(const DescriptorFlood& flood);
    explicit ClientProcess(const HeavyCalls& calls);
    ~ClientProcess();

    // Waits (bounded) until a line starting with prefix has come.
    bool WaitForLine(const QString& prefix, std::chrono::milliseconds bound);
    // Waits (bounded) for the process to end; true when it ended by itself with code 0.
    bool WaitForSuccess(std::chrono::milliseconds bound);
    void Send(const QByteArray& line) { process_.write(line + '\n'); }
    void Signal(int signal) const;
    qint64 pid() const { return process_.processId(); }
    QString Output() const { return lines_.join(QLatin1Char('\n')); }

private:
    explicit ClientProcess(const QStringList& arguments);
    void ReadLines();
    bool HasLine(const QString& prefix) const;

    QProcess process_;
    QStringList lines_;
};

// The resident memory of a process from /proc, in kB; -1 when it cannot be read.
qint64 ResidentKilobytes(qint64 pid);

} // namespace varnel::load
