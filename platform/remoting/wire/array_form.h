#pragma once

#include "broker/grid_changes/grid_version.h"
#include "broker/variant.h"

#include <QByteArray>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace varnel::remoting {

// An inline array's form, (qa(iu)ay), holding another block than the data block its bounds
// give: how a change-put carries its compressed changes (bounds dimension 1 first).
struct ArrayForm {
    uint16_t elementType = VT_EMPTY;
    std::vector<grid_changes::GridBound> bounds;
    QByteArray data;
};
QVariant WireOfArrayForm(const ArrayForm& form);
// A received (qa(iu)ay), read whole; nothing for a value of any other type.
std::optional<ArrayForm> ReadArrayForm(const QVariant& wire);

// An array of elementType and these bounds whose data block fill writes (it is given the
// whole block, zeroed), checked before and after as DecodeVariant checks a received array;
// at most kSharedLimit of data (E_MESSAGE_TOO_LARGE). A failure of fill is returned as it is.
HRESULT DecodeArrayWrittenBy(uint16_t elementType, std::span<const grid_changes::GridBound> bounds,
                             const std::function<HRESULT(std::span<std::byte>)>& fill, VARIANT* value);

} // namespace varnel::remoting
