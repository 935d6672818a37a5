#pragma once

#include "guid.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace varnel::strict_json {

// Fields of a JSON document that is a program's contract with other programs, read strictly:
// a key it does not know is as wrong as a value it cannot read, and each reader gives
// nothing for a value that is not exactly what it reads.

// Whether object holds no key but these.
bool HasOnlyKeys(const QJsonObject& object, std::initializer_list<const char*> allowed);

// Text that is not empty.
std::optional<std::string> ReadName(const QJsonValue& value);

// A GUID as its braced text.
std::optional<GUID> ReadGuid(const QJsonValue& value);

// "major.minor", each 0..65535.
std::optional<std::pair<uint16_t, uint16_t>> ReadVersion(const QJsonValue& value);

// A whole number in range, written as a JSON number or as "0x..." hexadecimal text.
std::optional<int64_t> ReadInteger(const QJsonValue& value, int64_t lowest, int64_t highest);

// The values a field may hold, each under its name.
template <typename Value>
using Names = std::initializer_list<std::pair<const char*, Value>>;

// The value named by text of names; nothing for any other text or a value that is not text.
template <typename Value>
std::optional<Value> ReadOneOf(const QJsonValue& value, Names<Value> names)
{
    const auto known = std::find_if(names.begin(), names.end(), [&](const auto& name) {
        return value.toString() == QLatin1String(name.first);
    });
    if (!value.isString() || known == names.end())
        return std::nullopt;
    return known->second;
}

// An array of flag names, combined into bits; an unknown or repeated name refuses it.
template <typename Bits>
std::optional<Bits> ReadFlags(const QJsonValue& value, Names<Bits> names)
{
    if (!value.isArray())
        return std::nullopt;
    Bits bits = 0;
    for (const QJsonValue& entry : value.toArray()) {
        const std::optional<Bits> flag = ReadOneOf(entry, names);
        if (!flag || (bits & *flag))
            return std::nullopt;
        bits = static_cast<Bits>(bits | *flag);
    }
    return bits;
}

} // namespace varnel::strict_json
