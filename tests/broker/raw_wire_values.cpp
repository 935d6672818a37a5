#include "raw_wire_values.h"

#include <QDBusMetaType>

namespace varnel::test {
namespace {

void RegisterRawTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<RawBound>();
        qDBusRegisterMetaType<QList<RawBound>>();
        qDBusRegisterMetaType<RawArray>();
        qDBusRegisterMetaType<RawMarker>();
        qDBusRegisterMetaType<RawPair>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const RawBound& bound)
{
    argument.beginStructure();
    argument << bound.lowerBound << bound.count;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, RawBound& bound)
{
    argument.beginStructure();
    argument >> bound.lowerBound >> bound.count;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const RawArray& array)
{
    argument.beginStructure();
    argument << array.elementType << array.bounds << array.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, RawArray& array)
{
    argument.beginStructure();
    argument >> array.elementType >> array.bounds >> array.data;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const RawMarker& marker)
{
    argument.beginStructure();
    argument << marker.type;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, RawMarker& marker)
{
    argument.beginStructure();
    argument >> marker.type;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const RawPair& pair)
{
    argument.beginStructure();
    argument << pair.a << pair.b;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, RawPair& pair)
{
    argument.beginStructure();
    argument >> pair.a >> pair.b;
    argument.endStructure();
    return argument;
}

QVariant RawValue(const RawArray& array)
{
    RegisterRawTypes();
    return QVariant::fromValue(array);
}

QVariant RawValue(const RawMarker& marker)
{
    RegisterRawTypes();
    return QVariant::fromValue(marker);
}

QVariant RawValue(const RawPair& pair)
{
    RegisterRawTypes();
    return QVariant::fromValue(pair);
}

QVariant RawArrayValue(ushort elementType, const QList<RawBound>& bounds, qsizetype dataBytes)
{
    return RawValue(RawArray{elementType, bounds, QByteArray(dataBytes, '\x01')});
}

} // namespace varnel::test
