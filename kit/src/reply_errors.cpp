/*
 * Turns D-Bus error replies into varnel::Error exceptions. ThrowIfError compares the error name
 * with known bus and broker names and throws at the first match, so the order of its tests
 * matters. LacksMethod only answers a question and leaves the throwing to its caller.
 */
#include "reply_errors.h"

#include "bus_message.h"

#include "varnel/error.h"

#include <string_view>

namespace varnel::kit {
namespace {

constexpr std::string_view kDbusError = "org.freedesktop.DBus.Error.";
constexpr std::string_view kBrokerError = "org.varnel.Broker.Error.";

bool Is(const std::string& name, std::string_view prefix, std::string_view what)
{
    // The sizes must add up, so nothing may stand between prefix and ending:
    // "org.freedesktop.DBus.Error.XNoReply" does not match "NoReply".
    return name.size() == prefix.size() + what.size() && name.starts_with(prefix) && name.ends_with(what);
}

} // namespace

void ThrowIfError(DBusMessage* reply, Asked asked)
{
    const auto error = ErrorOf(reply);
    if (!error)
        return;
    const std::string& name = error->name;
    const std::string said = error->message.empty() ? name : error->message;
    const bool nobody = Is(name, kDbusError, "ServiceUnknown") || Is(name, kDbusError, "NameHasNoOwner");
    const bool noEntry = Is(name, kBrokerError, "Unavailable") || Is(name, kBrokerError, "UnknownClass");
    // Tested before the object cases, which share these names: ServiceUnknown gives NotRunning for
    // a Lookup but NoSuchObject for an Object.
    if (asked == Asked::Lookup && (nobody || noEntry))
        throw Error(ErrorKind::NotRunning, "Varnel is not running, or has not opened a picture yet (" + said + ")");
    // NoReply is not part of nobody, so even a Lookup gets NoSuchObject for it.
    if (nobody || Is(name, kDbusError, "NoReply"))
        throw Error(ErrorKind::NoSuchObject, "the host has ended (" + said + ")");
    if (noEntry || Is(name, kBrokerError, "Disconnected") || Is(name, kDbusError, "UnknownObject"))
        throw Error(ErrorKind::NoSuchObject, "the host has withdrawn the picture (" + said + ")");
    if (Is(name, kDbusError, "LimitsExceeded"))
        throw Error(ErrorKind::Busy, "the host holds too much of this program's work for now: " + said);
    if (Is(name, kBrokerError, "Changed"))
        throw Error(ErrorKind::Changed, "the host's grid has changed since this program got or put it: " + said);
    if (Is(name, kBrokerError, "TooLarge"))
        throw Error(ErrorKind::TooLarge, "too large for the bus: " + said);
    throw Error(ErrorKind::Refused, said + " (" + name + ")"); // the kind says who refused
}

bool LacksMethod(DBusMessage* reply)
{
    const auto error = ErrorOf(reply);
    // ThrowIfError would report UnknownMethod as Refused.
    return error && Is(error->name, kDbusError, "UnknownMethod");
}

} // namespace varnel::kit
