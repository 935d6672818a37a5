#pragma once

#include "remoting/wire/call_weight.h"

#include <QDBusMessage>

#include <cstdint>

namespace varnel::remoting {

// The values of a put of a property (Properties.Set) and of an Invoke are decoded on the
// thread that takes the call, not on the one that answers it: reading a large inline array
// out of its message and sealing it, or millions of small values, take most of an answer,
// and the answering thread also repaints. The values travel on in the call's own
// arguments, where the answer finds them decoded: Set's where DecodeVariant adopts it,
// Invoke's as a whole list that TakeArguments (invoke_arguments.h) lends to the member.
// Any other call, and a value in any other form, is left as it came.

// What a call weighs as it came, and an Invoke also as its values will be held decoded.
// Set's value is read out of the message first, so that weighing it reads the message no
// more. An Invoke's values are weighed in one pass, which stops once the call's bytes pass
// byteBudget: complete is then false, and the weight only known to be past the budget.
struct AheadWeight {
    CallWeight weight;
    bool complete = true;
};
AheadWeight WeighAhead(QDBusMessage& call, uint64_t byteBudget);
// Decodes the values of a call that WeighAhead weighed: for a call within its client's
// bounds only.
void DecodeValueAhead(QDBusMessage& call);

} // namespace varnel::remoting
