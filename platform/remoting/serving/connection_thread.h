#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <memory>

namespace varnel::remoting {

// QtDBus's own thread for a connection, where the intake frees every call it took:
// libdbus resumes reading from the thread that frees a message, and QtDBus 6.4 can resume
// only on that thread (connection_limits.h). Qt names that thread nowhere; this rests on a
// behaviour of QtDBus 6.4 it does not document, which test_connection_thread.cpp checks:
// connection.interface() is a QObject that QtDBus keeps in the connection's thread (apart
// from the application's thread and ours) for as long as the connection lasts, so what is
// posted to it runs there.
//
// Guarded: should the connection end before the intake lets go, a call is freed where it
// is let go of instead. The guard is read on other threads, so it protects against an end
// that comes before, not during, a hand-off: the endpoint keeps its connection until its
// intake has stopped.
class ConnectionThread {
public:
    // The connection whose thread frees what is let go; again for each path served.
    void Attach(const QDBusConnection& connection);
    // From any thread: the last reference to held goes on the connection's thread.
    void Free(std::shared_ptr<QDBusMessage> held);

private:
    QMutex mutex_;
    QPointer<QObject> anchor_;
};

} // namespace varnel::remoting
