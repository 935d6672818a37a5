#include "call_weight.h"

#include "wire_sizes.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QSequentialIterable>

#include <fcntl.h>
#include <sys/stat.h>

namespace varnel::remoting {
namespace {

// A fixed-size value: D-Bus pads none of them past 8 bytes.
constexpr uint64_t kScalarBytes = 8;

// A string as it travels: UTF-8 and a terminating zero.
uint64_t TextBytes(const QString& text)
{
    return static_cast<uint64_t>(text.toUtf8().size()) + 1;
}

void Weigh(const QVariant& value, CallWeight* weight);
void WeighValue(const QDBusArgument& argument, QStringView type, CallWeight* weight);

// The length of the one complete type that starts signature, which D-Bus has checked.
qsizetype CompleteTypeLength(QStringView signature)
{
    if (signature.front() == QLatin1Char('a'))
        return 1 + CompleteTypeLength(signature.sliced(1));
    if (signature.front() != QLatin1Char('(') && signature.front() != QLatin1Char('{'))
        return 1;
    int depth = 0;
    for (qsizetype i = 0; i < signature.size(); ++i) {
        const QChar c = signature[i];
        depth += c == QLatin1Char('(') || c == QLatin1Char('{') ? 1 : c == QLatin1Char(')') || c == QLatin1Char('}') ? -1 : 0;
        if (depth == 0)
            return i + 1;
    }
    return signature.size();
}

// Values of each complete type in fields, one after the other.
void WeighFields(const QDBusArgument& argument, QStringView fields, CallWeight* weight)
{
    while (!fields.isEmpty()) {
        const qsizetype length = CompleteTypeLength(fields);
        WeighValue(argument, fields.first(length), weight);
        fields = fields.sliced(length);
    }
}

// An array of elements of type: an array of bytes is read as one block.
void WeighArray(const QDBusArgument& argument, QStringView element, CallWeight* weight)
{
    if (element == QLatin1String("y")) {
        QByteArray bytes;
        argument >> bytes;
        weight->bytes += static_cast<uint64_t>(bytes.size());
        return;
    }
    const bool map = element.front() == QLatin1Char('{');
    map ? argument.beginMap() : argument.beginArray();
    while (!argument.atEnd()) {
        if (!map) {
            WeighValue(argument, element, weight);
            continue;
        }
        argument.beginMapEntry();
        WeighFields(argument, element.sliced(1, element.size() - 2), weight);
        argument.endMapEntry();
    }
    map ? argument.endMap() : argument.endArray();
}

// One received value of the complete type given, read in place by that type: no value is
// made for an element but the contents of a variant, and then only a small one.
void WeighValue(const QDBusArgument& argument, QStringView type, CallWeight* weight)
{
    switch (type.front().toLatin1()) {
    case 'v': {
        QDBusVariant variant;
        argument >> variant;
        Weigh(variant.variant(), weight);
        return;
    }
    case '(':
        argument.beginStructure();
        WeighFields(argument, type.sliced(1, type.size() - 2), weight);
        argument.endStructure();
        return;
    case 'a': WeighArray(argument, type.sliced(1), weight); return;
    default: Weigh(argument.asVariant(), weight);
    }
}

// Whether type is one that QtDBus gives a fixed-size D-Bus value as.
bool IsScalar(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return true;
    default: return false;
    }
}

void Weigh(const QVariant& value, CallWeight* weight)
{
    const QMetaType type = value.metaType();
    if (IsScalar(type)) {
        weight->bytes += kScalarBytes;
    } else if (type == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        WeighValue(argument, argument.currentSignature(), weight);
    } else if (type == QMetaType::fromType<QDBusVariant>()) {
        Weigh(value.value<QDBusVariant>().variant(), weight);
    } else if (type == QMetaType::fromType<QDBusUnixFileDescriptor>()) {
        *weight += WeighDescriptor(value.value<QDBusUnixFileDescriptor>().fileDescriptor());
    } else if (type == QMetaType::fromType<QByteArray>()) {
        weight->bytes += static_cast<uint64_t>(value.toByteArray().size());
    } else if (type == QMetaType::fromType<QString>()) {
        weight->bytes += TextBytes(value.toString());
    } else if (type == QMetaType::fromType<QStringList>()) {
        // QtDBus unpacks an array of strings as it receives it.
        for (const QString& text : value.toStringList())
            weight->bytes += TextBytes(text);
    } else if (type == QMetaType::fromType<QDBusObjectPath>()) {
        weight->bytes += TextBytes(value.value<QDBusObjectPath>().path());
    } else if (type == QMetaType::fromType<QDBusSignature>()) {
        weight->bytes += TextBytes(value.value<QDBusSignature>().signature());
    } else if (const std::optional<CallWeight> own = WeightOfWireForm(value)) {
        *weight += *own;
    } else if (value.canConvert<QSequentialIterable>()) {
        for (const QVariant& element : value.value<QSequentialIterable>())
            Weigh(element, weight);
    } else {
        weight->bytes += kScalarBytes;
    }
}

} // namespace

CallWeight WeighDescriptor(int fd)
{
    // Only a memfd (or other shared memory) has seals, and asking for them never waits:
    // fstat of a file on a file system whose server has stopped answering waits for good.
    struct stat status {};
    const bool memory = fd >= 0 && fcntl(fd, F_GET_SEALS) >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    return {4, 1, memory ? static_cast<uint64_t>(status.st_size) : 0};
}

CallWeight WeighArgument(const QVariant& argument)
{
    CallWeight weight;
    Weigh(argument, &weight);
    return weight;
}

CallWeight WeighMessage(const QDBusMessage& message)
{
    CallWeight weight;
    for (const QVariant& argument : message.arguments())
        Weigh(argument, &weight);
    return weight;
}

} // namespace varnel::remoting
