#pragma once

#include <string>
#include <vector>

struct DBusConnection;

namespace varnel::test {

// A private libdbus connection to the bus at address, registered with it, that a lost bus
// does not end the process with; throws std::runtime_error when it cannot be made.
DBusConnection* OpenPrivateConnection(const std::string& address);
void ClosePrivateConnection(DBusConnection* connection);

// Makes connection a monitor of the messages that match rules (every message when there are
// none); throws std::runtime_error when the bus refuses.
void BecomeMonitor(DBusConnection* connection, const std::vector<const char*>& rules = {});

} // namespace varnel::test
