#pragma once

#include "broker/guid.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

namespace varnel::remoting {

// The bus name of a class (ClassBusName) is owned by the processes that have objects of
// that class. Each registration claims it again, replacing the current owner, who waits
// in the bus's queue behind it; so the primary owner is always the process with the
// newest registration, and when it lets go the one before it takes over.
void ClaimClassName(const QDBusConnection& connection, const CLSID& clsid);
void ReleaseClassName(const QDBusConnection& connection, const CLSID& clsid);

// The unique name of the class name's primary owner, "" when nobody owns it.
QString ClassNameOwner(const QDBusConnection& connection, const CLSID& clsid);
// The unique names of every process with an object of the class: the primary owner
// first, then the replaced owners that wait in the queue. Empty when nobody owns it.
QStringList ClassNameHolders(const QDBusConnection& connection, const CLSID& clsid);

} // namespace varnel::remoting
