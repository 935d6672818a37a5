/*
 * Starts Xvfb with the write end of a pipe, waits for the display number to come back through it
 * and keeps that as the name. A failure on the way leaves the name empty, which is how callers
 * learn of it. The destructor asks the server to end and kills it after 5 s.
 */
#include "virtual_display.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace varnel::e2e {
namespace {

// Reads the display number that Xvfb writes to the descriptor once it accepts clients.
QString ReadDisplayNumber(int fd, int timeoutMs)
{
    QByteArray number;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            break;
        char buffer[16];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, got);
        // The number may arrive in pieces, so the newline marks its end: "42\n" becomes ":42".
        if (number.endsWith('\n'))
            return QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    return {};
}

} // namespace

VirtualDisplay::VirtualDisplay(int width, int height)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    // Only the write end goes to the server.
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments({QStringLiteral("-displayfd"), QString::number(pipeFds[1]), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.start();
    // With the parent's copy closed, a server that dies leaves no writer, so read returns 0 at
    // once instead of the wait running its full 20 s.
    close(pipeFds[1]);
    if (server_.waitForStarted(10000))
        name_ = ReadDisplayNumber(pipeFds[0], 20000);
    close(pipeFds[0]);
}

VirtualDisplay::~VirtualDisplay()
{
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
        server_.waitForFinished(5000);
    }
}

} // namespace varnel::e2e
