#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace varnel::bench {

// A memory figure of a running process from /proc/PID/status ("VmRSS", "VmHWM"), in MiB;
// -1 when the process or the field is not there.
inline double StatusMiB(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = field + ':';
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toDouble() / 1024;
    return -1;
}

} // namespace varnel::bench
