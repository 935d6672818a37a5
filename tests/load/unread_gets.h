#pragma once

#include <QString>

namespace varnel::load {

// A client that never reads: on each of connections libdbus connections of its own, each
// stopping reading after the first message it is sent, it sends count gets of ImageData to
// the object at path of owner, answered inline or, with shared, in sealed memory (one
// descriptor each). Prints "sent" once the bus daemon has them all, waits for a line on
// standard input, then reads every reply and prints "done <answered> <refused for limits>"
// over all connections, each refusal on a "refused <name> <message>" line first. Returns the
// exit code.
int SendGetsNeverRead(const QString& owner, const QString& path, int count, bool shared, int connections = 1);

} // namespace varnel::load
