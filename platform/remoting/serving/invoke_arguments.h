#pragma once

#include "remoting/wire/call_weight.h"

#include "broker/variant.h"

#include <QVariant>

#include <memory>
#include <vector>

namespace varnel::remoting {

// The values of an Invoke (its av), in the steps by which the thread that takes the call
// makes them ready for the one that answers it: weighed as they will be held, decoded. The
// answer takes them however far they came.

// What decoding an Invoke's values gave: the first failure, or every value.
struct DecodedArguments {
    HRESULT hr = S_OK;
    // Last first, as DISPPARAMS lists them. Lent to the member and kept: a call held back
    // for want of room for its reply is answered anew with the same values.
    std::vector<Variant> lastFirst;
};

// What a received av weighs: as it travels, and as its values will be held decoded (a
// VARIANT each, a string its BSTR). Read in one pass that keeps no value, it stops once
// the bytes pass byteBudget, and then weighs only what it read: complete is false.
struct ArgumentsWeight {
    CallWeight weight;
    bool complete = true;
};
ArgumentsWeight WeighArguments(const QVariant& av, uint64_t byteBudget);
// The received av decoded in one pass; any other value as it is.
QVariant DecodeArgumentsAhead(const QVariant& av);
// The decoded values of av as it came or decoded ahead; E_INVALIDARG for what is no av at
// all.
std::shared_ptr<DecodedArguments> TakeArguments(const QVariant& av);

} // namespace varnel::remoting
