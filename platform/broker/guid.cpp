/*
 * Converts GUIDs between the struct, the braced text and the 16 stored bytes, and defines the
 * standard interface ids. The text writes each group with its most significant digit first, while
 * ToBytes and FromBytes put the low byte of Data1, Data2 and Data3 first, so the digits array in
 * Parse cannot stand in for the stored bytes.
 */
#include "guid.h"

#include <cstdio>

namespace varnel {
namespace {

std::optional<uint8_t> HexDigit(char c)
{
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

GUID Make(uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4)
{
    return GUID{d1, d2, d3, d4};
}

} // namespace

std::optional<GUID> GUID::Parse(std::string_view text)
{
    // 32 hex digits in the groups 8-4-4-4-12, inside braces.
    constexpr std::string_view shape = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    // Equal lengths keep text[i] in range in the loop, which runs over shape.
    if (text.size() != shape.size())
        return std::nullopt;
    std::array<uint8_t, 16> digits{}; // big-endian reading of the text
    size_t nibble = 0;
    for (size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] != 'x') {
            if (text[i] != shape[i])
                return std::nullopt;
            continue;
        }
        const auto value = HexDigit(text[i]);
        if (!value)
            return std::nullopt;
        // Two digits make one byte, high half first: for "7F" the byte becomes 0x07, then 0x70 |
        // 0x0F = 0x7F. The 32 digits fill indexes 0 to 15.
        digits[nibble / 2] = static_cast<uint8_t>(digits[nibble / 2] << 4 | *value);
        ++nibble;
    }
    GUID guid;
    guid.Data1 = uint32_t{digits[0]} << 24 | uint32_t{digits[1]} << 16 | uint32_t{digits[2]} << 8 | digits[3];
    guid.Data2 = static_cast<uint16_t>(digits[4] << 8 | digits[5]);
    guid.Data3 = static_cast<uint16_t>(digits[6] << 8 | digits[7]);
    for (size_t i = 0; i < 8; ++i)
        guid.Data4[i] = digits[8 + i];
    return guid;
}

std::string GUID::ToString() const
{
    // 38 characters and the terminating zero.
    char buffer[39];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Data1, Data2,
                  Data3, Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
    return buffer;
}

std::array<uint8_t, 16> GUID::ToBytes() const
{
    std::array<uint8_t, 16> bytes{};
    // Low byte first: Data1 0x00020400 is stored as 00 04 02 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        bytes[4 + i] = static_cast<uint8_t>(Data2 >> (8 * i));
        bytes[6 + i] = static_cast<uint8_t>(Data3 >> (8 * i));
    }
    for (size_t i = 0; i < 8; ++i)
        bytes[8 + i] = Data4[i];
    return bytes;
}

GUID GUID::FromBytes(const std::array<uint8_t, 16>& bytes)
{
    GUID guid;
    // The bytes are merged with |=, which relies on Data1 starting at zero.
    for (int i = 0; i < 4; ++i)
        guid.Data1 |= uint32_t{bytes[i]} << (8 * i);
    // The bytes 34 12 give 0x1234.
    guid.Data2 = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    guid.Data3 = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    for (size_t i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return guid;
}

const IID IID_IUnknown = Make(0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});
const IID IID_IDispatch = Make(0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});
const IID IID_IConnectionPointContainer =
    Make(0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07});
const IID IID_IConnectionPoint = Make(0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07});

} // namespace varnel
