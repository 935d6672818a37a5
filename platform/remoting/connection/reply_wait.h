#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <chrono>

namespace varnel::remoting {

// The reply to pending, waited for without running this thread's events, and never longer
// than timeout or than the connection lasts. QtDBus 6.4 alone can wait for ever on a lost
// connection: libdbus drops a call's timeout when its socket closes and leaves the call to
// QtDBus, which ends it only when it handles the local Disconnected signal, and it handles
// none on the session bus until the application thread has run its event loop once (a
// program that calls before that, as varnel-image does, waited for good). So the wait here
// watches the socket itself.
//
// Returns the reply; or, once the socket reports the loss and no reply follows within a
// moment, a Disconnected error ("The connection to the session bus was lost"); or, when the
// time runs out, a Timeout error. Give libdbus a longer timeout than this one, so that a
// NoReply error always comes from the bus (the callee left), never from the clock.
QDBusMessage AwaitReply(const QDBusConnection& connection, const QDBusPendingCall& pending,
                        std::chrono::milliseconds timeout);

} // namespace varnel::remoting
