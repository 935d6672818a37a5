#pragma once

#include "broker/guid.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

namespace varnel::remoting {

// Who holds the bus name of a class (ClassBusName), asked of the bus daemon; how it
// changes hands: class_name_claims.h.

// The unique name of the class name's primary owner, "" when nobody owns it.
QString ClassNameOwner(const QDBusConnection& connection, const CLSID& clsid);
// The unique names of every process with an object of the class: the primary owner
// first, then the replaced owners that wait in the queue. Empty when nobody owns it.
QStringList ClassNameHolders(const QDBusConnection& connection, const CLSID& clsid);

} // namespace varnel::remoting
