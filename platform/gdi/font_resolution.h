#pragma once

#include "gdi/records.h"

#include <QFont>

namespace varnel::gdi {

// The Qt font for a logical-font record: face name through the system's font matching,
// height by the platform's sign rule, weight, italic, underline and strike-out. Width,
// escapement, orientation and the remaining byte fields are not supported and are ignored.
QFont FontFromRecord(const LOGFONTA& record);

// The font of a fresh memory context: the default face at the default size.
QFont DefaultFont();

} // namespace varnel::gdi
