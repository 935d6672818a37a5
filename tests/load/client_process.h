#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace varnel::load {

// One grid_client process (grid_client_main.cpp) and the lines it has printed.
class ClientProcess {
public:
    explicit ClientProcess(const QStringList& arguments);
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
    void ReadLines();
    bool HasLine(const QString& prefix) const;

    QProcess process_;
    QStringList lines_;
};

// The resident memory of a process from /proc, in kB; -1 when it cannot be read.
qint64 ResidentKilobytes(qint64 pid);

} // namespace varnel::load
