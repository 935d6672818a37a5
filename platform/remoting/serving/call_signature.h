#pragma once

#include <QDBusMessage>

#include <optional>

namespace varnel::remoting {

// Whether a call that arrives could be one the broker serves, by its member and signature
// alone, before anything reads its arguments: a call with arguments that no member of
// that name takes is refused at once, as its answer would refuse it (InvalidArgs for a
// known member, UnknownMethod for any other), however much it carries. Nothing when it
// could be served.
std::optional<QDBusMessage> RefusalBySignature(const QDBusMessage& call);

} // namespace varnel::remoting
