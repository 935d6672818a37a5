#pragma once

#include "broker/guid.h"

#include <QDBusConnection>
#include <QObject>

namespace varnel::remoting {

// The bus name of a class (ClassBusName) is owned by the processes that have objects of
// that class. Each registration claims it again, replacing the current owner, who waits
// in the bus's queue behind it; so the primary owner is always the process with the
// newest registration, and when it lets go the one before it takes over.
//
// A claim or a release is sent without waiting for the bus daemon, which may be slow or
// stopped: the window goes on meanwhile. The daemon takes one connection's messages in
// the order they were sent, so it sees a release after the claim before it, and answers
// whatever this process sends later (a question of who owns the name, a reply that tells
// a client the object is there) only after both. So nothing needs their replies; a
// failure is logged when it arrives, unless context has gone by then.
void ClaimClassName(const QDBusConnection& connection, const CLSID& clsid, QObject* context);
void ReleaseClassName(const QDBusConnection& connection, const CLSID& clsid, QObject* context);

} // namespace varnel::remoting
