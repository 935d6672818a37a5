#pragma once

#include <string>

namespace varnel {

// Why this process cannot reach the session bus, as one sentence naming the bus's address
// and the reason the bus library gave; "" while it can.
std::string SessionBusTrouble();

} // namespace varnel
