#pragma once

#include "broker/hresult.h"
#include "broker/dispatch.h"
#include "broker/variant.h"

#include <QDBusMessage>
#include <QVariantList>

#include <functional>
#include <map>
#include <optional>

namespace varnel::remoting {

// A proxy's puts of arrays over a connection that does not pass descriptors, sent as what
// changed: each property's grid as its last get returned it (or its last put sent it) is
// kept, and a put of an array names that grid's version and carries the compressed XOR
// against it (PutChanges, serving/change_put.h). A host that holds another grid now
// (Changed), or has no such method (UnknownMethod: not tried again on this proxy), or a
// change no smaller than the whole array, leaves the put to go whole, so a put always
// stores.
class ChangePuts {
public:
    // Sends a PutChanges call with these arguments and waits for its reply.
    using Send = std::function<QDBusMessage(const QVariantList&)>;

    // The reply to Invoke's call when it is a put of an array sent as its changes; nothing
    // when the call is to be sent as it is.
    std::optional<QDBusMessage> TryPut(DISPID member, uint16_t flags, const DISPPARAMS* params, const Send& send);
    // After Invoke's call succeeded: a get's result, or a put's value, is the host's grid now.
    void Succeeded(DISPID member, uint16_t flags, const DISPPARAMS* params, const VARIANT* result);

private:
    void Remember(DISPID member, const VARIANT& value);
    void Forget(DISPID member) { grids_.erase(member); }

    std::map<DISPID, Variant> grids_;
    bool hostHasMethod_ = true;
};

} // namespace varnel::remoting
