#pragma once

#include <dbus/dbus.h>

namespace varnel::kit {

// What a call asked, which decides what "nobody there" means.
enum class Asked {
    Lookup, // a lookup by class: nobody there is NotRunning
    Object, // a call to a bound host's object: nobody there is NoSuchObject
};

// Throws the varnel::Error that an error reply means; returns for a method return.
void ThrowIfError(DBusMessage* reply, Asked asked);
// Whether reply says that the callee has no such method (a host older than the call).
bool LacksMethod(DBusMessage* reply);

} // namespace varnel::kit
