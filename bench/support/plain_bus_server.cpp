/*
 * Answers method calls on a private libdbus connection: a filter hands each call to the caller's
 * function and sends its reply, while a background thread dispatches until the destructor stops
 * it.
 */
#include "plain_bus_server.h"

#include <dbus/dbus.h>

#include <stdexcept>

namespace varnel::bench {
namespace {

DBusHandlerResult Dispatch(DBusConnection* connection, DBusMessage* call, void* answer)
{
    if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusMessage* reply = (*static_cast<PlainBusServer::Answer*>(answer))(call);
    if (!reply)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    dbus_connection_send(connection, reply, nullptr);
    // Sending took its own reference, so this one is released here.
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

} // namespace

DBusConnection* ConnectPlainly(const std::string& address, const std::string& who)
{
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (connection && dbus_bus_register(connection, &error))
        return connection;
    const std::string why = error.message ? error.message : "no connection";
    dbus_error_free(&error);
    if (connection) {
        // A private connection must be closed before its last reference goes.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    throw std::runtime_error(who + " has no bus: " + why);
}

PlainBusServer::PlainBusServer(const std::string& address, Answer answer) : answer_(std::move(answer))
{
    connection_ = ConnectPlainly(address, "the plain libdbus server");
    name_ = dbus_bus_get_unique_name(connection_);
    // The filter holds a pointer to answer_ and is in place before the thread dispatches anything.
    dbus_connection_add_filter(connection_, &Dispatch, &answer_, nullptr);
    thread_ = std::thread([this] {
        // Waiting at most 100 ms at a time lets an idle loop notice stop_; a lost connection also
        // ends it.
        while (!stop_.load() && dbus_connection_read_write_dispatch(connection_, 100)) {
        }
    });
}

PlainBusServer::~PlainBusServer()
{
    stop_.store(true);
    // The thread uses the connection, so it must end before the close.
    thread_.join();
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

} // namespace varnel::bench
