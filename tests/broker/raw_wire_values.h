#pragma once

#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QMetaType>
#include <QVariant>

// Wire values built and read by hand, independently of the broker's codec, so that tests
// can send what a careless program might and read what a tool sees.

namespace varnel::test {

// (iu): a lower bound and a count.
struct RawBound {
    int lowerBound = 0;
    uint count = 0;
};
// (qa(iu)ay), the form of an array VARIANT, and (qa(iu)h), that of one whose data block is
// in a memfd; fields free to disagree.
template <typename Data>
struct RawArrayOf {
    ushort elementType = 0;
    QList<RawBound> bounds;
    Data data;
};
using RawArray = RawArrayOf<QByteArray>;
using RawSharedArray = RawArrayOf<QDBusUnixFileDescriptor>;
// (q): the form of VT_EMPTY and VT_NULL.
struct RawMarker {
    ushort type = 0;
};
// (ii): a structure no VARIANT has.
struct RawPair {
    int a = 0;
    int b = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const RawBound& bound);
const QDBusArgument& operator>>(const QDBusArgument& argument, RawBound& bound);
template <typename Data>
QDBusArgument& operator<<(QDBusArgument& argument, const RawArrayOf<Data>& array)
{
    argument.beginStructure();
    argument << array.elementType << array.bounds << array.data;
    argument.endStructure();
    return argument;
}
template <typename Data>
const QDBusArgument& operator>>(const QDBusArgument& argument, RawArrayOf<Data>& array)
{
    argument.beginStructure();
    argument >> array.elementType >> array.bounds >> array.data;
    argument.endStructure();
    return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const RawMarker& marker);
const QDBusArgument& operator>>(const QDBusArgument& argument, RawMarker& marker);
QDBusArgument& operator<<(QDBusArgument& argument, const RawPair& pair);
const QDBusArgument& operator>>(const QDBusArgument& argument, RawPair& pair);

// Registers the types above with QtDBus (once) and wraps one in a QVariant to send.
QVariant RawValue(const RawArray& array);
QVariant RawValue(const RawSharedArray& array);
QVariant RawValue(const RawMarker& marker);
QVariant RawValue(const RawPair& pair);

// An array of dataBytes bytes of 1 with the given element type and bounds.
QVariant RawArrayValue(ushort elementType, const QList<RawBound>& bounds, qsizetype dataBytes);

// A memfd holding data with the given F_SEAL_* seals added after it was written.
QDBusUnixFileDescriptor Memfd(const QByteArray& data, int seals);
// A memfd of size bytes that are all holes, with every seal: a huge value that costs nothing.
QDBusUnixFileDescriptor SealedHoles(off_t size);

} // namespace varnel::test

Q_DECLARE_METATYPE(varnel::test::RawBound)
Q_DECLARE_METATYPE(varnel::test::RawArray)
Q_DECLARE_METATYPE(varnel::test::RawSharedArray)
Q_DECLARE_METATYPE(varnel::test::RawMarker)
Q_DECLARE_METATYPE(varnel::test::RawPair)
