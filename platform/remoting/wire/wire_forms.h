#pragma once

#include "broker/variant.h"

#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QMetaType>
#include <QString>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace varnel::remoting::wire {

// The data block travels as the SAFEARRAY holds it; a big-endian host would have to swap.
static_assert(std::endian::native == std::endian::little, "the wire form of an array is little-endian");

// The D-Bus structures of values (wire_codec.h has the table), as QtDBus marshals them.

struct Bound {
    int32_t lowerBound = 0;
    uint32_t count = 0;
};

// (qa(iu)ay) with the data block inline, (qa(iu)h) with it in a sealed memfd.
template <typename Data>
struct ArrayOf {
    uint16_t elementType = VT_EMPTY;
    QList<Bound> bounds;
    Data data;
};
// data may be a view of source's block, which it then keeps alive for as long as any copy
// of the wire form lives: QtDBus reads the view only as it marshals the message.
struct Array : ArrayOf<QByteArray> {
    std::shared_ptr<const Variant> source;
};
using SharedArray = ArrayOf<QDBusUnixFileDescriptor>;

// A received value decoded ahead of its answer, shared by the copies of its message.
struct Decoded {
    HRESULT hr = S_OK;
    std::shared_ptr<const Variant> value;
    size_t bytes = 0;
};

// (q): VT_EMPTY or VT_NULL, which D-Bus has no value for.
struct Marker {
    uint16_t type = VT_EMPTY;
};

inline const QString kArraySignature = QStringLiteral("(qa(iu)ay)");
inline const QString kSharedArraySignature = QStringLiteral("(qa(iu)h)");
inline const QString kMarkerSignature = QStringLiteral("(q)");

// Makes the structures known to QtDBus, once per process; every entry of the codec calls it
// before it builds or reads one.
void RegisterWireTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const Bound& bound);
const QDBusArgument& operator>>(const QDBusArgument& argument, Bound& bound);
QDBusArgument& operator<<(QDBusArgument& argument, const Marker& marker);
const QDBusArgument& operator>>(const QDBusArgument& argument, Marker& marker);

template <typename Data>
QDBusArgument& operator<<(QDBusArgument& argument, const ArrayOf<Data>& array)
{
    argument.beginStructure();
    argument << array.elementType << array.bounds << array.data;
    argument.endStructure();
    return argument;
}

template <typename Data>
const QDBusArgument& operator>>(const QDBusArgument& argument, ArrayOf<Data>& array)
{
    argument.beginStructure();
    argument >> array.elementType >> array.bounds >> array.data;
    argument.endStructure();
    return argument;
}

} // namespace varnel::remoting::wire

Q_DECLARE_METATYPE(varnel::remoting::wire::Bound)
Q_DECLARE_METATYPE(varnel::remoting::wire::Array)
Q_DECLARE_METATYPE(varnel::remoting::wire::SharedArray)
Q_DECLARE_METATYPE(varnel::remoting::wire::Marker)
Q_DECLARE_METATYPE(varnel::remoting::wire::Decoded)
