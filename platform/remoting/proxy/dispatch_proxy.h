#pragma once

#include "broker/com_ptr.h"

#include <QDBusConnection>
#include <QMap>
#include <QString>

#include <optional>

namespace varnel::remoting {

// A proxy for an object of another process: an IDispatch whose calls are synchronous
// D-Bus calls to that process's unique name and the object's path, so it stays bound to
// the object it was made for. It stands for one reference that the server holds on this
// client's behalf (taken by the lookup); its last Release gives that reference back.
// Failures come back as the server's HRESULT; RPC_E_TIMEOUT when no reply arrives in time,
// RPC_E_SERVER_DIED when the server left without one, RPC_E_CONNECTION_TERMINATED when this
// process's connection to the bus was lost meanwhile. knownIds are the DISPIDs that the
// server shipped with the lookup, by member name: a single name among them (ignoring case)
// is never asked for.
ComPtr<IDispatch> MakeRemoteDispatch(QDBusConnection connection, QString service, QString path,
                                     const QMap<QString, int>& knownIds = {});

// Where a proxy of MakeRemoteDispatch sends its calls; nothing for any other object.
struct RemoteAddress {
    QDBusConnection connection;
    QString service;
    QString path;
};
std::optional<RemoteAddress> RemoteAddressOf(IDispatch& object);

} // namespace varnel::remoting
