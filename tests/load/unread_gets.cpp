#include "unread_gets.h"

#include "remoting/wire/wire_codec.h"

#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace varnel::load {
namespace {

constexpr dbus_int32_t kImageData = 0x68030000;
constexpr auto kRepliesBound = std::chrono::seconds(120);

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

DBusMessage* Get(const QString& owner, const QString& path, bool shared)
{
    const QByteArray destination = owner.toUtf8();
    const QByteArray object = path.toUtf8();
    DBusMessage* get = dbus_message_new_method_call(destination.constData(), object.constData(),
                                                    "org.varnel.Broker.Dispatch", "Invoke");
    const dbus_int32_t dispid = kImageData;
    const dbus_uint16_t flags = shared ? 2 | remoting::kResultInSharedMemory : 2;
    DBusMessageIter arguments;
    DBusMessageIter none;
    dbus_message_iter_init_append(get, &arguments);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_INT32, &dispid);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT16, &flags);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "v", &none);
    dbus_message_iter_close_container(&arguments, &none);
    return get;
}

struct Replies {
    int answered = 0;
    int refused = 0;
};

// Every reply to the gets on bus, read at last, added to replies; the refusals said as they
// come.
void ReadReplies(DBusConnection* bus, int count, Replies& replies)
{
    dbus_connection_set_max_received_size(bus, 1L << 30);
    dbus_connection_set_max_received_unix_fds(bus, 4096);
    int answered = 0;
    int refused = 0;
    const auto deadline = std::chrono::steady_clock::now() + kRepliesBound;
    while (answered + refused < count && std::chrono::steady_clock::now() < deadline &&
           dbus_connection_read_write(bus, 100)) {
        while (DBusMessage* reply = dbus_connection_pop_message(bus)) {
            const char* errorName = dbus_message_get_error_name(reply);
            const std::string name = errorName ? errorName : "";
            if (name == "org.freedesktop.DBus.Error.LimitsExceeded") {
                ++refused;
                const char* message = nullptr;
                dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &message, DBUS_TYPE_INVALID);
                Say("refused " + name + " " + (message ? message : ""));
            } else if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_SIGNAL) {
                ++answered;
            }
            dbus_message_unref(reply);
        }
    }
    replies.answered += answered;
    replies.refused += refused;
}

// A connection of its own that reads nothing: whatever comes first stays unread and holds
// everything after it in the daemon. Null, said, when there is none.
DBusConnection* Connect()
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        Say(std::string("failed no bus connection: ") + error.message);
        dbus_error_free(&error);
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    dbus_connection_set_max_received_size(bus, 1);
    dbus_connection_set_max_received_unix_fds(bus, 1);
    return bus;
}

} // namespace

int SendGetsNeverRead(const QString& owner, const QString& path, int count, bool shared, int connections)
{
    std::vector<DBusConnection*> buses;
    for (int i = 0; i < connections; ++i) {
        DBusConnection* bus = Connect();
        if (!bus)
            return 1;
        buses.push_back(bus);
    }
    for (DBusConnection* bus : buses)
        for (int i = 0; i < count; ++i) {
            DBusMessage* get = Get(owner, path, shared);
            dbus_connection_send(bus, get, nullptr);
            dbus_message_unref(get);
        }
    for (DBusConnection* bus : buses)
        while (dbus_connection_get_is_connected(bus) && dbus_connection_has_messages_to_send(bus))
            dbus_connection_read_write(bus, 100);
    Say("sent");
    std::string line;
    std::getline(std::cin, line);
    Replies replies;
    for (DBusConnection* bus : buses) {
        ReadReplies(bus, count, replies);
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
    Say("done " + std::to_string(replies.answered) + " " + std::to_string(replies.refused));
    return 0;
}

} // namespace varnel::load
