/*
 * Marshals hand-made D-Bus structures and creates memfds for tests to send. Each pair of stream
 * operators writes and reads its fields in the same order, which also fixes the signature on the
 * wire, so a change to one side needs the same change in the other. The RawValue overloads
 * register the types with QtDBus before wrapping a value, and the memfd helpers return an invalid
 * descriptor on failure.
 */
#include "raw_wire_values.h"

#include <QDBusMetaType>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace varnel::test {
namespace {

void RegisterRawTypes()
{
    // The initialiser of a local static runs once, even when threads arrive together, so every
    // RawValue overload can call this without a check.
    static const bool registered = [] {
        qDBusRegisterMetaType<RawBound>();
        // The array structures stream their bounds as a list, so the list type needs a
        // registration of its own besides that of its element.
        qDBusRegisterMetaType<QList<RawBound>>();
        qDBusRegisterMetaType<RawArray>();
        qDBusRegisterMetaType<RawSharedArray>();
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

QVariant RawValue(const RawSharedArray& array)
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
    // dataBytes is not compared with the bounds: element type 3 (VT_I4) with one bound of count 4
    // calls for 16 bytes, yet 5 can be passed.
    return RawValue(RawArray{elementType, bounds, QByteArray(dataBytes, '\x01')});
}

QDBusUnixFileDescriptor Memfd(const QByteArray& data, int seals)
{
    QDBusUnixFileDescriptor memfd;
    const int fd = memfd_create("raw-wire-value", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return memfd;
    // memfd owns fd from here on, so the failure return below also closes it.
    memfd.giveFileDescriptor(fd);
    // The data goes in before the seals because F_SEAL_WRITE would refuse it afterwards. A short
    // write counts as a failure.
    if (write(fd, data.constData(), static_cast<size_t>(data.size())) != data.size()
        || (seals != 0 && fcntl(fd, F_ADD_SEALS, seals) != 0))
        return {};
    return memfd;
}

QDBusUnixFileDescriptor SealedHoles(off_t size)
{
    QDBusUnixFileDescriptor memfd;
    const int fd = memfd_create("raw-wire-holes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return memfd;
    memfd.giveFileDescriptor(fd);
    // ftruncate sets the length without writing data, so the bytes read as zeros. It has to come
    // before F_SEAL_GROW, which would refuse it.
    if (ftruncate(fd, size) != 0
        || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return {};
    return memfd;
}

} // namespace varnel::test
