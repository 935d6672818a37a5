/*
 * Joins a D-Bus server and its client inside one process, with no bus daemon between them. The
 * thread that uses the link runs a Qt event loop to serve the exported objects, while a second
 * thread makes the blocking libdbus calls, so neither waits for work it is itself holding up. Each
 * exchange hands the client thread a job, runs a loop until it is told to quit, then waits for the
 * job to end. The application object must exist before the first Get, and calls go one at a time.
 */
#include "peer_link.h"

#include "remoting/serving/call_intake.h"
#include "remoting/serving/object_exporter.h"
#include "remoting/wire/names_and_paths.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusServer>
#include <QDir>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace varnel::fuzz {
namespace {

// Far above any answer's time, even of a 30 MiB array under the sanitizers.
constexpr int kReplyBoundMs = 20000;

[[noreturn]] void Fail(const char* what, DBusMessage* call)
{
    const char* member = dbus_message_get_member(call);
    std::fprintf(stderr, "peer link: %s: %s with signature '%s'\n", what, member ? member : "(no member)",
                 dbus_message_get_signature(call));
    std::abort();
}

} // namespace

// Overwrites the slot without looking, so the previous job must have ended. The jobs capture their
// caller's locals by reference, so a Wait has to follow before those go out of scope.
void PeerLink::ClientThread::Run(std::function<void()> job)
{
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    changed_.notify_all();
}

void PeerLink::ClientThread::Wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
}

// The job runs unlocked, which works because nobody replaces job_ before Wait returns. Clearing it
// under the lock marks the thread idle, and whatever the job wrote is then visible to the waiting
// thread.
void PeerLink::ClientThread::Serve()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return bool(job_); });
        lock.unlock();
        job_();
        lock.lock();
        job_ = nullptr;
        changed_.notify_all();
    }
}

struct PeerLink::Server {
    // With tmpdir libdbus makes up a new socket name in that folder, so fuzzers running side by
    // side do not collide.
    QDBusServer listener{QStringLiteral("unix:tmpdir=%1").arg(QDir::tempPath())};
    std::optional<QDBusConnection> connection;
    remoting::CallIntake* intake = nullptr;
    remoting::ObjectExporter* exporter = nullptr;
};

PeerLink& PeerLink::Get()
{
    static PeerLink* link = new PeerLink; // lives as long as the process, like a program's bus
    return *link;
}

PeerLink::PeerLink() : server_(std::make_unique<Server>())
{
    if (!server_->listener.isConnected())
        qFatal("peer link: cannot listen: %s", qPrintable(server_->listener.lastError().message()));
    QEventLoop accepted;
    QObject::connect(&server_->listener, &QDBusServer::newConnection, [this, &accepted](const QDBusConnection& c) {
        // The stored copy keeps the connection open after this handler returns; Qt closes a peer
        // connection that nobody holds.
        server_->connection = c;
        server_->exporter = new remoting::ObjectExporter(c, [](IUnknown*) { return true; }, &server_->listener);
        server_->intake = new remoting::CallIntake([c](const QDBusMessage& reply) { c.send(reply); }, {},
                                                   &server_->listener);
        server_->intake->Serve(*server_->connection, remoting::kObjectsPath, QDBusConnection::SubPath,
                               [exporter = server_->exporter](const QDBusMessage& call) { return exporter->Answer(call); });
        accepted.quit();
    });
    DBusError error;
    dbus_error_init(&error);
    // Opening authenticates, which needs this thread's event loop to answer.
    client_.Run([this, &error, &accepted] {
        connection_ = dbus_connection_open_private(qPrintable(server_->listener.address()), &error);
        if (!connection_) {
            // No newConnection comes after a failed open, so the loop has to be ended from here.
            // The call is queued because a direct quit before exec starts would be lost.
            QMetaObject::invokeMethod(&accepted, &QEventLoop::quit, Qt::QueuedConnection);
            return;
        }
        dbus_connection_set_exit_on_disconnect(connection_, false);
        // A first call completes the authentication, and with it the agreement to pass
        // descriptors: before that, libdbus drops a message that carries one.
        DBusMessage* ping = dbus_message_new_method_call(nullptr, "/", DBUS_INTERFACE_PEER, "Ping");
        if (DBusMessage* pong = dbus_connection_send_with_reply_and_block(connection_, ping, kReplyBoundMs, &error))
            dbus_message_unref(pong);
        dbus_message_unref(ping);
    });
    accepted.exec();
    // The loop may end at newConnection while the ping is still under way; connection_ and error
    // are settled only after this.
    client_.Wait();
    if (!connection_ || dbus_error_is_set(&error))
        qFatal("peer link: cannot connect: %s", error.message);
    if (!dbus_connection_can_send_type(connection_, DBUS_TYPE_UNIX_FD))
        qFatal("peer link: the connection does not pass descriptors");
}

QString PeerLink::Export(IUnknown* object)
{
    return server_->exporter->Export(object);
}

// The caller owns the returned reply, which is never null, and keeps its own reference to the
// call. Error replies are returned like others, except the one that means no reply.
DBusMessage* PeerLink::Call(DBusMessage* call)
{
    DBusMessage* reply = nullptr;
    QEventLoop answered;
    client_.Run([&] {
        DBusPendingCall* pending = nullptr;
        // On a closed connection libdbus can report success and still leave pending null, hence
        // both tests; reply then stays null.
        if (dbus_connection_send_with_reply(connection_, call, &pending, kReplyBoundMs) && pending) {
            dbus_pending_call_block(pending);
            reply = dbus_pending_call_steal_reply(pending);
            dbus_pending_call_unref(pending);
        }
        QMetaObject::invokeMethod(&answered, &QEventLoop::quit, Qt::QueuedConnection);
    });
    answered.exec();
    // The quit is posted from inside the job, which may still be running and using the locals
    // here.
    client_.Wait();
    // Tested first, since a lost connection can also show up as a null or an error reply and would
    // then be reported as something else.
    if (!dbus_connection_get_is_connected(connection_))
        Fail("the server closed the connection", call);
    if (!reply)
        Fail("the call could not be sent", call);
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR && dbus_message_is_error(reply, DBUS_ERROR_NO_REPLY))
        Fail("no reply within the bound", call);
    return reply;
}

} // namespace varnel::fuzz
