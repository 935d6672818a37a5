#pragma once

#include "broker/guid.h"

#include <QString>

#include <cstdint>

namespace varnel::remoting {

// Every name this broker uses on the session bus, in one place.

// The well-known name that the newest process with an object of this class owns, e.g.
// org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C.
QString ClassBusName(const CLSID& clsid);

// Each process answers lookups here.
inline const QString kRunningObjectTablePath = QStringLiteral("/org/varnel/RunningObjectTable");
inline const QString kRunningObjectTableInterface = QStringLiteral("org.varnel.Broker.RunningObjectTable");

// Exported objects live below this path, one numbered path per object: .../objects/1.
inline const QString kObjectsPath = QStringLiteral("/org/varnel/objects");
QString ObjectPath(uint64_t number);

// The generic calls every exported object answers.
inline const QString kDispatchInterface = QStringLiteral("org.varnel.Broker.Dispatch");

// The object's own interface, named after its type library and interface: "Varnel" and
// "_MyImage" give org.varnel.Varnel._MyImage. Characters a D-Bus name cannot hold become '_'.
QString TypedInterfaceName(const std::string& library, const std::string& interfaceName);

inline const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kIntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
inline const QString kPeerInterface = QStringLiteral("org.freedesktop.DBus.Peer");

} // namespace varnel::remoting
