#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace varnel::kit {

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
// A libdbus message that this handle owns.
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

inline constexpr char kBusName[] = "org.freedesktop.DBus";
inline constexpr char kBusPath[] = "/org/freedesktop/DBus";
inline constexpr char kClassBusName[] = "org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C";
inline constexpr char kProgId[] = "Varnel.MyImage";
inline constexpr char kTablePath[] = "/org/varnel/RunningObjectTable";
inline constexpr char kTableInterface[] = "org.varnel.Broker.RunningObjectTable";
inline constexpr char kDispatchInterface[] = "org.varnel.Broker.Dispatch";
inline constexpr char kImageInterface[] = "org.varnel.Varnel._MyImage";
inline constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

// A method call; aborts only when libdbus has no memory, as libdbus itself does.
Message MethodCall(const std::string& destination, const char* path, const char* interface, const char* member);
// A call with string arguments, appended in order.
Message MethodCall(const std::string& destination, const char* path, const char* interface, const char* member,
                   std::initializer_list<const char*> strings);

// The error reply's name and message; nullopt for a method return.
struct ReplyError {
    std::string name;
    std::string message;
};
std::optional<ReplyError> ErrorOf(DBusMessage* reply);

// The reply's one argument of that basic type, nullopt when it holds something else.
std::optional<std::string> StringArgument(DBusMessage* reply, int type = DBUS_TYPE_STRING);
std::optional<uint32_t> Uint32Argument(DBusMessage* reply);

} // namespace varnel::kit
