#pragma once

#include "guid.h"

#include <string>
#include <string_view>

namespace varnel {

// The per-user class registry: $XDG_DATA_HOME (default ~/.local/share)/varnel/classes,
// one file per programmatic identifier, written atomically.
HRESULT CLSIDFromProgID(const char16_t* progId, CLSID* clsid);
// Records (or refreshes) the mapping progId -> clsid.
HRESULT RegisterProgID(std::u16string_view progId, const CLSID& clsid);
// The programmatic identifier this process knows the class by: the first one it
// registered or resolved to clsid, as it was written; "" when it knows none.
std::u16string ProgIDOfCLSID(const CLSID& clsid);

} // namespace varnel
