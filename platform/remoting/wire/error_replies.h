#pragma once

#include "broker/hresult.h"

#include <QDBusMessage>
#include <QString>

namespace varnel::remoting {

// Failures cross the bus as error replies whose name says what failed
// (org.varnel.Broker.Error.TypeMismatch, ...) and whose message starts with the code:
// "0x80020005: Type mismatch". The caller's side turns them back into the same HRESULT.

QString ErrorNameFor(HRESULT hr);
QString ErrorMessageFor(HRESULT hr);
QDBusMessage ErrorReply(const QDBusMessage& call, HRESULT hr);

// Situations that D-Bus itself names (an unknown object, interface, method or property,
// arguments of the wrong types) are answered with the standard org.freedesktop.DBus.Error
// names instead.

// The HRESULT a reply stands for: S_OK for a normal reply, the carried code for one of
// ours, and for the bus's own and the standard errors the nearest code (no reply in time:
// RPC_E_TIMEOUT; the peer gone: RPC_E_SERVER_DIED; a call over the server's bounds for its
// caller: RPC_E_SERVERCALL_RETRYLATER; an unknown method: DISP_E_MEMBERNOTFOUND).
HRESULT HresultOfReply(const QDBusMessage& reply);

} // namespace varnel::remoting
