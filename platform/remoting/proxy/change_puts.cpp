/*
 * Sends a put of an array as its difference from the grid the host was last known to hold, and
 * keeps those grids by DISPID. The caller tries TryPut first; an empty answer means that the whole
 * value still has to be sent. It then reports a successful call to Succeeded, whichever way the
 * put went, since the next difference is taken against what is remembered there.
 */
#include "change_puts.h"

#include "remoting/wire/array_form.h"
#include "remoting/wire/array_grid.h"
#include "remoting/wire/error_replies.h"

#include "broker/grid_changes/grid_changes.h"

#include <QDBusError>

namespace varnel::remoting {
namespace {

bool IsUnknownMethod(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QDBusError::errorString(QDBusError::UnknownMethod);
}

const SAFEARRAY* ArrayOf(const VARIANT& value)
{
    // With VT_BYREF the variant holds a pointer to the array pointer, so parray would be the wrong
    // member to read.
    return (value.vt & VT_ARRAY) && !(value.vt & VT_BYREF) ? value.parray : nullptr;
}

// The value of a put of a property, as Invoke is given it; null for any other call.
const VARIANT* PutValue(uint16_t flags, const DISPPARAMS* params)
{
    // Exactly one argument is required: a put with an index has more, and grids_ has room for one
    // value per DISPID.
    const bool put = (flags & DISPATCH_PROPERTYPUT) && params && params->cArgs == 1 && params->rgvarg &&
                     params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                     params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    return put ? &params->rgvarg[0] : nullptr;
}

} // namespace

std::optional<QDBusMessage> ChangePuts::TryPut(DISPID member, uint16_t flags, const DISPPARAMS* params,
                                               const Send& send)
{
    const VARIANT* value = PutValue(flags, params);
    const SAFEARRAY* array = value ? ArrayOf(*value) : nullptr;
    const auto known = grids_.find(member);
    if (!hostHasMethod_ || known == grids_.end() || !array)
        return std::nullopt;
    const ArrayGrid base(*known->second.parray);
    const ArrayGrid next(*array);
    const std::vector<std::byte> frame = grid_changes::EncodeChanges(next.View(), base.View());
    // For a grid of 800 bytes, a frame of 799 is sent and one of 800 is not.
    if (frame.size() >= next.View().data.size())
        return std::nullopt;
    ArrayForm changes{next.View().elementType, {next.View().bounds.begin(), next.View().bounds.end()},
                      QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()))};
    const QDBusMessage reply =
        send({member, QVariant::fromValue(qulonglong(base.Version())), WireOfArrayForm(changes)});
    if (IsUnknownMethod(reply))
        hostHasMethod_ = false;
    const HRESULT hr = HresultOfReply(reply);
    // Without its base the member's next put goes whole, until Succeeded remembers a grid again.
    // Other errors are returned as the reply, so the caller does not send the put a second time.
    if (hr == E_CHANGED_STATE || !hostHasMethod_) {
        Forget(member);
        return std::nullopt;
    }
    return reply;
}

void ChangePuts::Succeeded(DISPID member, uint16_t flags, const DISPPARAMS* params, const VARIANT* result)
{
    const bool get = (flags & DISPATCH_PROPERTYGET) && (!params || params->cArgs == 0);
    if (const VARIANT* value = PutValue(flags, params))
        Remember(member, *value);
    else if (get && result)
        Remember(member, *result);
}

void ChangePuts::Remember(DISPID member, const VARIANT& value)
{
    if (!hostHasMethod_ || !ArrayOf(value)) {
        Forget(member);
        return;
    }
    Variant kept;
    // When the copy fails the older grid must go too, as the host has moved on from it.
    if (FAILED(VariantCopy(&kept, &value))) {
        Forget(member);
        return;
    }
    grids_.insert_or_assign(member, std::move(kept));
}

} // namespace varnel::remoting
