#pragma once

#include "remoting/running_object_table.h"

#include <QDBusMessage>
#include <QVariant>

#include <optional>
#include <vector>

namespace varnel::remoting {

// The answer of RunningObjectTable.List, a(ossust): for each entry its object path,
// programmatic identifier ("" where none is known), braced class identifier, the pid its
// process reports, its description and its registration time in microseconds since 1970.

QVariant EncodeRunningEntries(const std::vector<RunningObjectInfo>& entries);
// The entries of a List reply, owned by the reply's sender; nothing when the reply is an
// error or not of that form.
std::optional<std::vector<RunningObjectInfo>> DecodeRunningEntries(const QDBusMessage& reply);

} // namespace varnel::remoting
