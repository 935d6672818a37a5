#pragma once

#include "broker/variant.h"

#include <QVariant>

#include <memory>
#include <vector>

namespace varnel::remoting {

// The arguments of an Invoke (its av), in the steps in which the thread that takes the call
// makes them ready for the one that answers it: read out of the message, decoded, taken.
// Each step passes on what an earlier step did not make, so that an answer takes a call's
// arguments however far they were made ready.

// What decoding an Invoke's arguments gave: the first failure, or every value.
struct DecodedArguments {
    HRESULT hr = S_OK;
    // Last argument first, as DISPPARAMS lists them. Lent to the member and kept: a call
    // held back for want of room for its reply is answered anew with the same arguments.
    std::vector<Variant> lastFirst;
};

// The received av read whole out of its message (an inline array's data block copied out
// once), so that weighing it reads the message no more; any other value as it is.
QVariant ReadArgumentsOutOfMessage(const QVariant& av);
// What ReadArgumentsOutOfMessage read, decoded; any other value as it is.
QVariant DecodeArgumentsAhead(const QVariant& read);
// The decoded arguments of av as it came or after either step; E_INVALIDARG for what is
// no av at all.
std::shared_ptr<DecodedArguments> TakeArguments(const QVariant& av);

} // namespace varnel::remoting
