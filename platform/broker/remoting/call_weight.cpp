/*
 * Adds up what a message makes its receiver hold by walking its arguments recursively. Weigh picks
 * a rule by the value's type; containers read from the bus go through WeighArgument and
 * WeighElements, which hand the elements back to Weigh. The whole walk adds to one CallWeight
 * passed down by pointer.
 */
#include "call_weight.h"

#include "wire_codec.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QSequentialIterable>

#include <sys/stat.h>

namespace varnel::remoting {
namespace {

// A fixed-size value: D-Bus pads none of them past 8 bytes.
constexpr uint64_t kScalarBytes = 8;

void Weigh(const QVariant& value, CallWeight* weight);

// The elements of a container that argument has entered, up to its end.
void WeighElements(const QDBusArgument& argument, CallWeight* weight)
{
    while (!argument.atEnd()) {
        // An entry is entered so that key and value count separately: the key "a" with a number as
        // its value weighs 2 + 8 = 10 bytes.
        if (argument.currentType() == QDBusArgument::MapEntryType) {
            argument.beginMapEntry();
            WeighElements(argument, weight);
            argument.endMapEntry();
        } else {
            // asVariant moves on to the next element, which is what ends the loop; a nested
            // structure or map comes out as a QDBusArgument and goes back through WeighArgument.
            Weigh(argument.asVariant(), weight);
        }
    }
}

// A received structure, array or map, read through a copy of its own.
void WeighArgument(const QDBusArgument& argument, CallWeight* weight)
{
    switch (argument.currentType()) {
    case QDBusArgument::StructureType:
        argument.beginStructure();
        WeighElements(argument, weight);
        argument.endStructure();
        return;
    case QDBusArgument::ArrayType:
        argument.beginArray();
        WeighElements(argument, weight);
        argument.endArray();
        return;
    case QDBusArgument::MapType:
        argument.beginMap();
        WeighElements(argument, weight);
        argument.endMap();
        return;
    default:
        Weigh(argument.asVariant(), weight);
    }
}

void Weigh(const QVariant& value, CallWeight* weight)
{
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QDBusArgument>()) {
        WeighArgument(value.value<QDBusArgument>(), weight);
    } else if (type == QMetaType::fromType<QDBusVariant>()) {
        Weigh(value.value<QDBusVariant>().variant(), weight);
    } else if (type == QMetaType::fromType<QDBusUnixFileDescriptor>()) {
        *weight += WeighDescriptor(value.value<QDBusUnixFileDescriptor>().fileDescriptor());
    } else if (type == QMetaType::fromType<QByteArray>()) {
        weight->bytes += static_cast<uint64_t>(value.toByteArray().size());
    } else if (type == QMetaType::fromType<QString>()) {
        // Counted in UTF-8, as it travels, plus the terminating nul: "é" weighs 2 + 1 = 3.
        weight->bytes += static_cast<uint64_t>(value.toString().toUtf8().size()) + 1;
    } else if (type == QMetaType::fromType<QDBusObjectPath>()) {
        weight->bytes += static_cast<uint64_t>(value.value<QDBusObjectPath>().path().size()) + 1;
    } else if (type == QMetaType::fromType<QDBusSignature>()) {
        weight->bytes += static_cast<uint64_t>(value.value<QDBusSignature>().signature().size()) + 1;
    } else if (const std::optional<CallWeight> own = WeightOfWireForm(value)) {
        *weight += *own;
    } else if (value.canConvert<QSequentialIterable>()) {
        // A list walked here adds nothing for itself, just its elements: {"ab", "c"} weighs 3 + 2
        // = 5.
        for (const QVariant& element : value.value<QSequentialIterable>())
            Weigh(element, weight);
    } else {
        weight->bytes += kScalarBytes;
    }
}

} // namespace

CallWeight WeighDescriptor(int fd)
{
    struct stat status {};
    // A pipe, a socket or a descriptor that fstat rejects still counts as 4 bytes and one
    // descriptor, with no shared size; a 1 MiB memfd gives {4, 1, 1048576}.
    const bool file = fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    return {4, 1, file ? static_cast<uint64_t>(status.st_size) : 0};
}

CallWeight WeighMessage(const QDBusMessage& message)
{
    CallWeight weight;
    for (const QVariant& argument : message.arguments())
        Weigh(argument, &weight);
    return weight;
}

} // namespace varnel::remoting
