#include "invoke_arguments.h"

#include "remoting/wire/wire_codec.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>

Q_DECLARE_METATYPE(std::shared_ptr<varnel::remoting::DecodedArguments>)

namespace varnel::remoting {
namespace {

using Decoded = std::shared_ptr<DecodedArguments>;

// A BSTR's length before its UTF-16 units, and the zero after them.
constexpr uint64_t kStringFrame = 4 + 2;

} // namespace

QVariant ReadArgumentsOutOfMessage(const QVariant& av)
{
    if (av.metaType() != QMetaType::fromType<QDBusArgument>())
        return av;
    // The whole list is read at once: an array left open keeps the received message alive,
    // and libdbus stops reading a connection once such messages add up to its limit.
    auto values = qdbus_cast<QList<QDBusVariant>>(av);
    for (QDBusVariant& value : values)
        value.setVariant(ReadOutOfMessage(value.variant()));
    return QVariant::fromValue(values);
}

CallWeight WeighDecodedArguments(const QVariant& read)
{
    if (read.metaType() != QMetaType::fromType<QList<QDBusVariant>>())
        return {};
    const auto values = read.value<QList<QDBusVariant>>();
    CallWeight weight{uint64_t(values.size()) * sizeof(VARIANT), 0, 0};
    for (const QDBusVariant& value : values) {
        if (value.variant().metaType() == QMetaType::fromType<QString>())
            weight.bytes += kStringFrame + 2 * uint64_t(value.variant().toString().size());
    }
    return weight;
}

QVariant DecodeArgumentsAhead(const QVariant& read)
{
    if (read.metaType() != QMetaType::fromType<QList<QDBusVariant>>())
        return read;
    const auto values = read.value<QList<QDBusVariant>>();
    auto decoded = std::make_shared<DecodedArguments>();
    decoded->lastFirst.resize(size_t(values.size()));
    // First to last, so that the first failure is the one reported; counted together, since
    // the inline values of one call are bounded as a whole.
    size_t bytes = 0;
    auto place = decoded->lastFirst.rbegin();
    for (const QDBusVariant& value : values) {
        decoded->hr = DecodeVariant(value.variant(), &*place++, &bytes);
        if (FAILED(decoded->hr)) {
            decoded->lastFirst.clear();
            break;
        }
    }
    return QVariant::fromValue(Decoded(std::move(decoded)));
}

Decoded TakeArguments(const QVariant& av)
{
    const QVariant decoded = DecodeArgumentsAhead(ReadArgumentsOutOfMessage(av));
    if (decoded.metaType() == QMetaType::fromType<Decoded>())
        return decoded.value<Decoded>();
    return std::make_shared<DecodedArguments>(DecodedArguments{E_INVALIDARG, {}});
}

} // namespace varnel::remoting
