#include "invoke_arguments.h"

#include "remoting/wire/wire_codec.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>

Q_DECLARE_METATYPE(std::shared_ptr<varnel::remoting::DecodedArguments>)

namespace varnel::remoting {

QVariant ReadArgumentsOutOfMessage(const QVariant& av)
{
    if (av.metaType() != QMetaType::fromType<QDBusArgument>())
        return av;
    // The whole list is read at once: an array left open keeps the received message alive,
    // and libdbus stops reading a connection once such messages add up to its limit.
    QList<QDBusVariant> items;
    av.value<QDBusArgument>() >> items;
    for (QDBusVariant& item : items) {
        if (item.variant().metaType() == QMetaType::fromType<QDBusArgument>())
            item.setVariant(ReadOutOfMessage(item.variant()));
    }
    return QVariant::fromValue(items);
}

QVariant DecodeArgumentsAhead(const QVariant& read)
{
    if (read.metaType() != QMetaType::fromType<QList<QDBusVariant>>())
        return read;
    const auto items = read.value<QList<QDBusVariant>>();
    auto decoded = std::make_shared<DecodedArguments>();
    decoded->lastFirst.resize(static_cast<size_t>(items.size()));
    // Counted together: the inline values of one call are bounded as a whole.
    size_t bytes = 0;
    auto place = decoded->lastFirst.rbegin();
    for (const QDBusVariant& item : items) {
        decoded->hr = DecodeVariant(item.variant(), &*place++, &bytes);
        if (FAILED(decoded->hr)) {
            decoded->lastFirst.clear();
            break;
        }
    }
    return QVariant::fromValue(std::move(decoded));
}

std::shared_ptr<DecodedArguments> TakeArguments(const QVariant& av)
{
    const QVariant decoded = DecodeArgumentsAhead(ReadArgumentsOutOfMessage(av));
    if (decoded.metaType() == QMetaType::fromType<std::shared_ptr<DecodedArguments>>())
        return decoded.value<std::shared_ptr<DecodedArguments>>();
    return std::make_shared<DecodedArguments>(DecodedArguments{E_INVALIDARG, {}});
}

} // namespace varnel::remoting
