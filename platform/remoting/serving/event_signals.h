#pragma once

#include "interface_description.h"

#include "broker/event_reference.h"

#include <QDBusConnection>
#include <QString>

#include <memory>

namespace varnel::remoting {

// An exported object's events as bus signals. Each event the object raises is sent as the
// signal of that name on its source interface (org.varnel.Varnel.__MyImage.ImageHasChanged)
// and as org.freedesktop.DBus.Properties.PropertiesChanged, which invalidates every
// readable property without carrying a value: a watcher reads only if it wants to.
//
// Connects to the object's connection point for its source interface and stays connected
// while the result lives; null when the object has no source interface or refuses.
std::unique_ptr<EventConnection> ConnectEventSignals(IUnknown* identity, const InterfaceDescription& description,
                                                     const QDBusConnection& connection, const QString& path);

} // namespace varnel::remoting
