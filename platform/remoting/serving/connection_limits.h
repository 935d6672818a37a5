#pragma once

#include "fair_queue.h"

#include <QDBusConnection>

namespace varnel::remoting {

// libdbus stops reading a connection while the messages it has read and not yet freed hold
// more than its limits (63 MiB, 4096 descriptors). Waiting calls are such messages, and
// QtDBus holds a second descriptor of each one they carry at the top level. The limits are
// set just above what every client's waiting calls may hold together, so that reading goes
// on while calls wait and the process stays well inside 1024 open descriptors.
// libdbus resumes reading from the thread that frees the message that brings it back under
// its limit, and QtDBus 6.4 can do that only on the connection's own thread: the intake
// frees every call it took there (CallIntake::FreeOnConnectionThread).
void LimitUnreadMessages(const QDBusConnection& connection, const IntakeBounds& bounds);

} // namespace varnel::remoting
