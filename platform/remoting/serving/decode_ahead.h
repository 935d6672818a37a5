#pragma once

#include <QDBusMessage>

namespace varnel::remoting {

// A put of a property (Properties.Set) and the arguments of an Invoke are decoded on the
// thread that takes the call, not on the one that answers it: reading a large inline array
// out of its message and sealing it, or millions of small values, take most of an answer,
// and the answering thread also repaints. The values travel on in the call's own
// arguments, where the answer finds them decoded (DecodeVariant, TakeArguments). Any other
// call, and a value in any other form, is left as it came.

// Reads the put's value or the Invoke's arguments out of call, so that weighing it reads
// the message no more.
void ReadValueAhead(QDBusMessage& call);
// Decodes what ReadValueAhead read: for a call within its client's bounds only.
void DecodeValueAhead(QDBusMessage& call);

} // namespace varnel::remoting
