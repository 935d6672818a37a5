#pragma once

#include "remoting/wire/call_weight.h"

#include "broker/variant.h"

#include <QVariant>

#include <memory>
#include <vector>

namespace varnel::remoting {

// The values of an Invoke (its av), in the steps by which the thread that takes the call
// makes them ready for the one that answers it: read out of the message, weighed as they
// will be held, decoded. The answer takes them however far they came.

// What decoding an Invoke's values gave: the first failure, or every value.
struct DecodedArguments {
    HRESULT hr = S_OK;
    // Last first, as DISPPARAMS lists them. Lent to the member and kept: a call held back
    // for want of room for its reply is answered anew with the same values.
    std::vector<Variant> lastFirst;
};

// The received av read whole out of its message, each inline array's data block copied
// out once, so that weighing it reads the message no more; any other value as it is.
QVariant ReadArgumentsOutOfMessage(const QVariant& av);
// What the values read will hold once decoded, beyond what they weigh as they travel: a
// VARIANT each, and a string its BSTR. Nothing for any other value.
CallWeight WeighDecodedArguments(const QVariant& read);
// What ReadArgumentsOutOfMessage read, decoded; any other value as it is.
QVariant DecodeArgumentsAhead(const QVariant& read);
// The decoded values of av as it came or after either step; E_INVALIDARG for what is no
// av at all.
std::shared_ptr<DecodedArguments> TakeArguments(const QVariant& av);

} // namespace varnel::remoting
