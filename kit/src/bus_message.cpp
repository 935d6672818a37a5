/*
 * Builds outgoing D-Bus method calls and takes replies apart. The string form of MethodCall builds
 * on the plain one, and both hand back a message that the caller owns. The readers borrow the
 * reply and copy out what they find, so their results outlive it.
 */
#include "bus_message.h"

#include <cstdlib>

namespace varnel::kit {

Message MethodCall(const std::string& destination, const char* path, const char* interface, const char* member)
{
    DBusMessage* call = dbus_message_new_method_call(destination.c_str(), path, interface, member);
    if (!call)
        std::abort();
    return Message(call);
}

Message MethodCall(const std::string& destination, const char* path, const char* interface, const char* member,
                   std::initializer_list<const char*> strings)
{
    Message call = MethodCall(destination, path, interface, member);
    DBusMessageIter arguments;
    dbus_message_iter_init_append(call.get(), &arguments);
    // libdbus takes the address of the value, so for a string it gets a pointer to the char
    // pointer.
    for (const char* text : strings)
        if (!dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &text))
            std::abort();
    return call;
}

std::optional<ReplyError> ErrorOf(DBusMessage* reply)
{
    if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_ERROR)
        return std::nullopt;
    const char* name = dbus_message_get_error_name(reply);
    ReplyError error{name ? name : "", ""};
    const char* text = nullptr;
    // An error reply without a leading string is still an error: its message stays empty.
    if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
        error.message = text;
    return error;
}

std::optional<std::string> StringArgument(DBusMessage* reply, int type)
{
    // Fails for a reply without arguments, which thus gives nullopt just like one of another type.
    DBusMessageIter iter;
    if (!dbus_message_iter_init(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != type)
        return std::nullopt;
    const char* text = nullptr;
    dbus_message_iter_get_basic(&iter, &text);
    return std::string(text);
}

std::optional<uint32_t> Uint32Argument(DBusMessage* reply)
{
    DBusMessageIter iter;
    if (!dbus_message_iter_init(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_UINT32)
        return std::nullopt;
    dbus_uint32_t value = 0;
    dbus_message_iter_get_basic(&iter, &value);
    return value;
}

} // namespace varnel::kit
