/*
 * Teaches QtDBus to marshal the codec's structures: registration here, with the stream operators
 * of Bound and Marker, while those of arrays are templates in the header. Each pair of operators
 * must write and read the same fields in the same order, because the written order makes the
 * signature.
 */
#include "wire_forms.h"

#include <QDBusMetaType>

#include <mutex>

namespace varnel::remoting::wire {

void RegisterWireTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<Bound>();
        qDBusRegisterMetaType<QList<Bound>>();
        // Needs Bound and its list registered as well, as its bounds consist of them. Decoded is
        // not registered: it has no stream operators.
        qDBusRegisterMetaType<Array>();
        qDBusRegisterMetaType<SharedArray>();
        qDBusRegisterMetaType<Marker>();
    });
}

QDBusArgument& operator<<(QDBusArgument& argument, const Bound& bound)
{
    argument.beginStructure();
    argument << bound.lowerBound << bound.count;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Bound& bound)
{
    argument.beginStructure();
    argument >> bound.lowerBound >> bound.count;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Marker& marker)
{
    argument.beginStructure();
    argument << marker.type;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Marker& marker)
{
    argument.beginStructure();
    argument >> marker.type;
    argument.endStructure();
    return argument;
}

} // namespace varnel::remoting::wire
