#pragma once

#include "remoting/wire/call_weight.h"

#include <QDBusMessage>

namespace varnel::remoting {

// The values of a put of a property (Properties.Set) and of an Invoke are decoded on the
// thread that takes the call, not on the one that answers it: reading a large inline array
// out of its message and sealing it, or millions of small values, take most of an answer,
// and the answering thread also repaints. The values travel on in the call's own
// arguments, where the answer finds them decoded: Set's where DecodeVariant adopts it,
// Invoke's as a whole list that TakeArguments (invoke_arguments.h) lends to the member.
// Any other call, and a value in any other form, is left as it came.

// Reads the values out of call, so that weighing them reads the message no more.
void ReadValueAhead(QDBusMessage& call);
// What DecodeValueAhead will make the call hold beyond what it weighs as it came.
CallWeight WeighDecodedValues(const QDBusMessage& call);
// Decodes what ReadValueAhead read: for a call within its client's bounds only.
void DecodeValueAhead(QDBusMessage& call);

} // namespace varnel::remoting
