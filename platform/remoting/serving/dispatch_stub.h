#pragma once

#include "interface_description.h"

#include "broker/unknown.h"
#include "broker/variant.h"

#include <QDBusMessage>

#include <vector>

namespace varnel::remoting {

// The server's side of a call on one exported object: decode, check, call the object's
// IDispatch on this (the user-interface) thread, and only then build the reply, so a put
// is answered after the object's handler and its events have run. Bad input is answered
// with an error reply before the object sees anything.

// What a call of the object's IDispatch::Invoke gave.
struct Outcome {
    HRESULT hr = S_OK;
    Variant result;
};
// IDispatch::Invoke of member with arguments in call order (a put's value last, passed as
// the named DISPID_PROPERTYPUT argument).
Outcome InvokeMember(IDispatch* object, DISPID member, uint16_t flags, std::vector<Variant> arguments);

// org.varnel.Broker.Dispatch: GetIDsOfNames(as) -> ai, Invoke(i, q, av) -> v. The
// generic path carries every value as a full VARIANT (v).
QDBusMessage AnswerGetIDsOfNames(IDispatch* object, const QDBusMessage& call);
QDBusMessage AnswerInvoke(IDispatch* object, const QDBusMessage& call);

// org.freedesktop.DBus.Properties on the object's own interface: Get(ss), Set(ssv) and
// GetAll(s), each going through GetIDsOfNames and Invoke like any other caller. A value
// travels as its property's D-Bus type inside the one variant; Set also takes it wrapped
// in one more variant.
QDBusMessage AnswerGet(IDispatch* object, const InterfaceDescription& description, const QDBusMessage& call);
QDBusMessage AnswerSet(IDispatch* object, const InterfaceDescription& description, const QDBusMessage& call);
QDBusMessage AnswerGetAll(IDispatch* object, const InterfaceDescription& description, const QDBusMessage& call);

// The D-Bus type of a property's values: that of the wire form of its declared type, and
// for a VARIANT that of the value it holds now ("v" when that has none), which stays its
// type as long as the object shows it.
QString CarriedSignature(IDispatch* object, const std::string& property, VARTYPE declared);

} // namespace varnel::remoting
