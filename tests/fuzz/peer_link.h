#pragma once

#include "broker/unknown.h"

#include <QString>

#include <dbus/dbus.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace varnel::fuzz {

// A private D-Bus connection inside this process. The server end is QtDBus with the
// broker's ObjectExporter on it, as in a program on the bus; the client end is libdbus,
// which sends any message it is handed. A call is marshalled, crosses a socket and is
// demarshalled by QtDBus, exactly as a call from another program would be.
class PeerLink {
public:
    // The one link of this process, made on first use; needs a QCoreApplication.
    static PeerLink& Get();

    // Exports object and gives its path.
    QString Export(IUnknown* object);

    // Sends call and gives the reply, an error reply included. The server must answer
    // every call and keep the connection: otherwise the process aborts with the reason.
    DBusMessage* Call(DBusMessage* call);

private:
    // One thread for the client's blocking calls, made once: a thread that Qt sees for
    // the first time costs milliseconds on its first cross-thread post.
    class ClientThread {
    public:
        void Run(std::function<void()> job);
        void Wait(); // until the job has run
    private:
        void Serve();
        std::mutex mutex_;
        std::condition_variable changed_;
        std::function<void()> job_;
        std::thread thread_{[this] { Serve(); }};
    };

    PeerLink();
    struct Server;
    std::unique_ptr<Server> server_;
    ClientThread client_;
    DBusConnection* connection_ = nullptr;
};

// A reply's owner: unrefs it at the end of its scope.
struct MessageRelease {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageRelease>;

} // namespace varnel::fuzz
