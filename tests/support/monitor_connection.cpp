/*
 * Opens private libdbus connections and turns them into bus monitors, passing libdbus failures on
 * as std::runtime_error with the error's text. A connection from OpenPrivateConnection belongs to
 * the caller, who may hand it to BecomeMonitor and ends it with ClosePrivateConnection.
 */
#include "support/monitor_connection.h"

#include <dbus/dbus.h>

#include <stdexcept>

namespace varnel::test {
namespace {

// The error's message, and the error freed.
std::string Reason(DBusError& error)
{
    const std::string reason = error.message ? error.message : "";
    dbus_error_free(&error);
    return reason;
}

} // namespace

DBusConnection* OpenPrivateConnection(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (connection && !dbus_bus_register(connection, &error)) {
        // The error still holds why registering failed; Reason reads it below, once the connection
        // is gone.
        ClosePrivateConnection(connection);
        connection = nullptr;
    }
    const std::string reason = Reason(error);
    if (!connection)
        throw std::runtime_error("cannot connect to " + address + ": " + reason);
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    return connection;
}

void ClosePrivateConnection(DBusConnection* connection)
{
    // libdbus wants a private connection closed before its last reference goes; dropping the
    // reference alone does not close it.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

void BecomeMonitor(DBusConnection* connection, const std::vector<const char*>& rules)
{
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                     "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
    // libdbus takes an array as the address of a pointer to its first element, hence the named
    // variable.
    const char* const* ruleList = rules.data();
    const dbus_uint32_t flags = 0;
    dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &ruleList, int(rules.size()), DBUS_TYPE_UINT32,
                             &flags, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 10000, &error);
    dbus_message_unref(call);
    const std::string reason = Reason(error);
    if (!reply)
        throw std::runtime_error("the bus refused a monitor: " + reason);
    dbus_message_unref(reply);
}

} // namespace varnel::test
