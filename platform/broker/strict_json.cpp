/*
 * Turns single JSON values into checked C++ values, each reader giving either the whole value or
 * nothing, so a caller can read several fields first and test them together. A missing field
 * arrives as an undefined value and fails the type test like any wrong type.
 */
#include "strict_json.h"

#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace varnel::strict_json {

bool HasOnlyKeys(const QJsonObject& object, std::initializer_list<const char*> allowed)
{
    const QStringList keys = object.keys();
    return std::all_of(keys.begin(), keys.end(), [&](const QString& present) {
        return std::any_of(allowed.begin(), allowed.end(),
                           [&](const char* key) { return present == QLatin1String(key); });
    });
}

std::optional<std::string> ReadName(const QJsonValue& value)
{
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString().toStdString();
}

std::optional<GUID> ReadGuid(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return GUID::Parse(value.toString().toStdString());
}

std::optional<std::pair<uint16_t, uint16_t>> ReadVersion(const QJsonValue& value)
{
    // Splitting comes before the type test: a value that is not text splits as empty text into one
    // part. Both tests must stay ahead of parts[1], which needs two parts.
    const QStringList parts = value.toString().split(u'.');
    if (!value.isString() || parts.size() != 2)
        return std::nullopt;
    bool majorOk = false;
    bool minorOk = false;
    const uint major = parts[0].toUInt(&majorOk);
    const uint minor = parts[1].toUInt(&minorOk);
    if (!majorOk || !minorOk || major > 0xFFFF || minor > 0xFFFF)
        return std::nullopt;
    return std::pair{static_cast<uint16_t>(major), static_cast<uint16_t>(minor)};
}

std::optional<int64_t> ReadInteger(const QJsonValue& value, int64_t lowest, int64_t highest)
{
    int64_t number = 0;
    if (value.isString()) {
        const QString text = value.toString();
        bool ok = false;
        // With "0x" cut off, "0x1F" leaves "1F" and gives 31, while "0x" alone leaves nothing and
        // fails. The sign test is needed because toLongLong would read "0x-5" as -5.
        const QString digits = text.mid(2);
        number = text.startsWith(u"0x") ? digits.toLongLong(&ok, 16) : 0;
        if (!ok || digits.startsWith(u'-') || digits.startsWith(u'+'))
            return std::nullopt;
    } else if (value.isDouble()) {
        // Checked as a double first: converting one beyond int64_t is undefined.
        const double d = value.toDouble();
        if (d < static_cast<double>(lowest) || d > static_cast<double>(highest) || d != std::trunc(d))
            return std::nullopt;
        number = static_cast<int64_t>(d);
    } else {
        return std::nullopt;
    }
    // Hexadecimal text has had no range check until here.
    if (number < lowest || number > highest)
        return std::nullopt;
    return number;
}

} // namespace varnel::strict_json
