#pragma once

#include "interface_xml.h"

#include "broker/unknown.h"

#include <QDBusMessage>

namespace varnel::remoting {

// The server's side of a call on one exported object: decode, check, call the object's
// IDispatch on this (the user-interface) thread, and only then build the reply, so a put
// is answered after the object's handler and its events have run. Bad input is answered
// with an error reply before the object sees anything.

// org.varnel.Broker.Dispatch: GetIDsOfNames(as) -> ai, Invoke(i, q, av) -> v.
QDBusMessage AnswerDispatchCall(IDispatch* object, const QDBusMessage& call);

// org.freedesktop.DBus.Properties on the object's own interface: Get, Set, GetAll, each
// going through GetIDsOfNames and Invoke like any other caller.
QDBusMessage AnswerPropertiesCall(IDispatch* object, const InterfaceDescription& description,
                                  const QDBusMessage& call);

} // namespace varnel::remoting
