#pragma once

#include <QDBusMessage>

namespace varnel::remoting {

// The values of a put of a property (Properties.Set) and of an Invoke are decoded on the
// thread that takes the call, not on the one that answers it: reading a large inline array
// out of its message and sealing it take most of an answer, and the answering thread also
// repaints. The values travel on in the call's own arguments (Invoke's as a
// QList<QDBusVariant>), where the answer's DecodeVariant finds them decoded. Any other call,
// and a value in any other form, is left as it came.

// Reads the values out of call, so that weighing them reads the message no more.
void ReadValueAhead(QDBusMessage& call);
// Decodes what ReadValueAhead read: for a call within its client's bounds only.
void DecodeValueAhead(QDBusMessage& call);

} // namespace varnel::remoting
