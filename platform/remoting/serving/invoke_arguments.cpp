#include "invoke_arguments.h"

#include "remoting/wire/wire_codec.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <algorithm>

Q_DECLARE_METATYPE(std::shared_ptr<varnel::remoting::DecodedArguments>)

namespace varnel::remoting {
namespace {

using Decoded = std::shared_ptr<DecodedArguments>;

// A BSTR's length before its UTF-16 units, and the zero after them.
constexpr uint64_t kStringFrame = 4 + 2;

// What one value of the list weighs as it travels and as it is held decoded.
CallWeight WeighListValue(const QVariant& value)
{
    CallWeight weight = WeighArgument(value);
    weight.bytes += sizeof(VARIANT);
    if (value.metaType() == QMetaType::fromType<QString>())
        weight.bytes += kStringFrame + 2 * uint64_t(value.toString().size());
    return weight;
}

bool IsReceivedList(const QVariant& av)
{
    return av.metaType() == QMetaType::fromType<QDBusArgument>();
}

} // namespace

ArgumentsWeight WeighArguments(const QVariant& av, uint64_t byteBudget)
{
    if (!IsReceivedList(av))
        return {WeighArgument(av), true};
    // A copy, read from the list's start; each value is weighed where it lies and dropped.
    const auto argument = av.value<QDBusArgument>();
    ArgumentsWeight weighed;
    // Every beginArray has its endArray, also when the weighing stops early: the reader it
    // opens holds the message until then.
    argument.beginArray();
    while (!argument.atEnd()) {
        if (weighed.weight.bytes > byteBudget) {
            weighed.complete = false;
            break;
        }
        QDBusVariant value;
        argument >> value;
        weighed.weight += WeighListValue(value.variant());
    }
    argument.endArray();
    return weighed;
}

QVariant DecodeArgumentsAhead(const QVariant& av)
{
    if (!IsReceivedList(av))
        return av;
    const auto argument = av.value<QDBusArgument>();
    auto decoded = std::make_shared<DecodedArguments>();
    // First to last, so that the first failure is the one reported; counted together, since
    // the inline values of one call are bounded as a whole.
    size_t bytes = 0;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant value;
        argument >> value;
        decoded->hr = DecodeVariant(value.variant(), &decoded->lastFirst.emplace_back(), &bytes);
        if (FAILED(decoded->hr)) {
            decoded->lastFirst.clear();
            break;
        }
    }
    argument.endArray();
    std::reverse(decoded->lastFirst.begin(), decoded->lastFirst.end());
    return QVariant::fromValue(Decoded(std::move(decoded)));
}

Decoded TakeArguments(const QVariant& av)
{
    const QVariant decoded = DecodeArgumentsAhead(av);
    if (decoded.metaType() == QMetaType::fromType<Decoded>())
        return decoded.value<Decoded>();
    return std::make_shared<DecodedArguments>(DecodedArguments{E_INVALIDARG, {}});
}

} // namespace varnel::remoting
