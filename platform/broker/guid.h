#pragma once

#include "hresult.h"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// A GUID with the platform's byte layout: Data1, Data2 and Data3 little-endian,
// Data4 as eight bytes in order.
struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};

    friend auto operator<=>(const GUID&, const GUID&) = default;

    // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", either case; nothing else.
    static std::optional<GUID> Parse(std::string_view text);
    // The braced, upper-case form.
    std::string ToString() const;
    // The 16 bytes as the platform stores them.
    std::array<uint8_t, 16> ToBytes() const;
    static GUID FromBytes(const std::array<uint8_t, 16>& bytes);
};

using IID = GUID;
using CLSID = GUID;

inline constexpr GUID GUID_NULL{};

// IIDs of the standard interfaces.
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;

} // namespace varnel
