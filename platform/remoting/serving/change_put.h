#pragma once

#include "remoting/wire/call_weight.h"

#include "broker/unknown.h"

#include <QDBusMessage>

namespace varnel::remoting {

// org.varnel.Broker.Dispatch.PutChanges(i dispid, t base, (qa(iu)ay) changes): a put of
// the property dispid that names the version of the grid it changes (grid_changes/) and
// carries the new array in the inline form, its ay the compressed XOR against that grid.
// In one turn the property is read as a get reads it; when it still holds that version the
// new array is rebuilt from it and put as Set or Invoke put it (events, then the reply);
// otherwise E_CHANGED_STATE, and nothing is put. A frame that does not rebuild exactly the
// bounds' data block is E_INVALIDARG.
QDBusMessage AnswerPutChanges(IDispatch* object, const QDBusMessage& call);

// What a PutChanges call allocates as it is answered, beyond what it carries: the new data
// block, as sealed memory where an array of its size lives there; nothing for other calls.
CallWeight WeighAppliedChanges(const QDBusMessage& call);

} // namespace varnel::remoting
