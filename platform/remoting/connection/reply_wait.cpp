#include "reply_wait.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusPendingCallWatcher>

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

namespace varnel::remoting {
namespace {

using Clock = std::chrono::steady_clock;

// After the socket has closed, a reply that was already in it may still be on its way
// through QtDBus's thread; it is waited for this long at most.
constexpr std::chrono::milliseconds kDrainAfterLoss(250);

// An eventfd that a watcher writes to when its call has ended; kept by whichever of the
// two lets go last.
struct Wake {
    Wake() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Wake() { if (fd >= 0) close(fd); }
    void Signal() const { const uint64_t one = 1; (void)!write(fd, &one, sizeof one); }
    int fd;
};

// A descriptor of the connection's socket of our own, so that it stays the same socket
// while we poll it even if libdbus closes its descriptor meanwhile; -1 when there is none.
int DuplicateSocket(const QDBusConnection& connection)
{
    auto* bus = static_cast<DBusConnection*>(connection.internalPointer());
    int fd = -1;
    if (!bus || !dbus_connection_get_socket(bus, &fd) || fd < 0)
        return -1;
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// QtDBus tells a watcher of its call's end through the event loop of the watcher's thread,
// and the waiting thread runs none. The watcher lives on QtDBus's own thread for the
// connection, where the reply is read (connection.interface() lives there; see
// serving/connection_thread.h): the news takes a turn of that thread's loop, not a wake of
// a thread of its own. Null when the connection has no bus interface to find that thread by;
// the wait then looks for the end every so often.
QDBusPendingCallWatcher* WakeWhenFinished(const QDBusConnection& connection, const QDBusPendingCall& pending,
                                          const std::shared_ptr<Wake>& wake)
{
    QObject* const anchor = connection.interface();
    if (!anchor || wake->fd < 0)
        return nullptr;
    auto* watcher = new QDBusPendingCallWatcher(pending);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [wake] { wake->Signal(); });
    watcher->moveToThread(anchor->thread());
    return watcher;
}

// Without a watcher (no eventfd left to open, or no thread to watch on) the end of the call
// is looked for every so often.
constexpr int64_t kPollWithoutWake = 10;

int PollTimeout(Clock::time_point deadline, bool canBeWoken)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, canBeWoken ? INT32_MAX : kPollWithoutWake));
}

// The socket reports that its peer has gone: closed (unix), or ended or reset (TCP).
bool SocketClosed(const pollfd& socket)
{
    return socket.fd >= 0 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

QDBusMessage LostError()
{
    return QDBusMessage::createError(QDBusError::Disconnected, QStringLiteral("The connection to the session bus was lost"));
}

QDBusMessage TimeoutError(std::chrono::milliseconds timeout)
{
    return QDBusMessage::createError(QDBusError::Timeout,
                                     QStringLiteral("No reply within %1 ms").arg(timeout.count()));
}

} // namespace

QDBusMessage AwaitReply(const QDBusConnection& connection, const QDBusPendingCall& pending,
                        std::chrono::milliseconds timeout)
{
    if (pending.isFinished())
        return pending.reply();
    if (!QCoreApplication::instance()) {
        QDBusPendingCall(pending).waitForFinished();
        return pending.reply();
    }
    const auto wake = std::make_shared<Wake>();
    QDBusPendingCallWatcher* const watcher = WakeWhenFinished(connection, pending, wake);
    pollfd watched[2] = {{wake->fd, POLLIN, 0}, {DuplicateSocket(connection), POLLRDHUP, 0}};
    const int socketFd = watched[1].fd;
    // Checked after the descriptor was taken: a connection lost before it may have let go
    // of its socket already.
    bool lost = !connection.isConnected();
    Clock::time_point deadline = lost ? Clock::now() : Clock::now() + timeout;
    while (!pending.isFinished() && Clock::now() < deadline) {
        const int ready = poll(watched, lost ? 1 : 2, PollTimeout(deadline, watcher != nullptr));
        if (ready < 0 && errno != EINTR)
            break;
        if (!lost && SocketClosed(watched[1])) {
            lost = true;
            deadline = std::min(deadline, Clock::now() + kDrainAfterLoss);
        }
    }
    if (watcher)
        watcher->deleteLater();
    if (socketFd >= 0)
        close(socketFd);
    if (pending.isFinished())
        return pending.reply();
    return lost ? LostError() : TimeoutError(timeout);
}

} // namespace varnel::remoting
