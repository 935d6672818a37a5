#include "decode_ahead.h"

#include "invoke_arguments.h"

#include "remoting/wire/call_weight.h"
#include "remoting/wire/names_and_paths.h"
#include "remoting/wire/wire_codec.h"

#include <QDBusVariant>

namespace varnel::remoting {
namespace {

// Set's arguments are the interface, the property and the value in a variant; Invoke's
// the member, the flags and the values, each in a variant.
constexpr qsizetype kValues = 2;

using Step = QVariant (*)(const QVariant&);

enum class Carrier { None, Set, Invoke };

// Either call may name its interface or none, as any served call may.
bool IsCallOf(const QDBusMessage& call, const QString& interfaceName, QLatin1String member)
{
    return (call.interface().isEmpty() || call.interface() == interfaceName) && call.member() == member;
}

Carrier CarrierOf(const QDBusMessage& call)
{
    if (call.arguments().size() != kValues + 1)
        return Carrier::None;
    if (IsCallOf(call, kPropertiesInterface, QLatin1String("Set")))
        return Carrier::Set;
    if (IsCallOf(call, kDispatchInterface, QLatin1String("Invoke")))
        return Carrier::Invoke;
    return Carrier::None;
}

// Set's value (in its variant) read out of the message, or decoded after that.
QVariant ReadSetValue(const QVariant& carried)
{
    if (carried.metaType() != QMetaType::fromType<QDBusVariant>())
        return carried;
    return QVariant::fromValue(QDBusVariant(ReadOutOfMessage(carried.value<QDBusVariant>().variant())));
}

QVariant DecodeSetValue(const QVariant& carried)
{
    if (carried.metaType() != QMetaType::fromType<QDBusVariant>())
        return carried;
    return QVariant::fromValue(QDBusVariant(DecodeAhead(carried.value<QDBusVariant>().variant())));
}

// Replaces the values that call carries by what step makes of them.
void ReplaceValues(QDBusMessage& call, Step step)
{
    QList<QVariant> arguments = call.arguments();
    arguments[kValues] = step(arguments[kValues]);
    call.setArguments(arguments);
}

// The member and the flags as they travel, and the values also as they will be held.
AheadWeight WeighInvoke(const QList<QVariant>& arguments, uint64_t byteBudget)
{
    CallWeight before;
    for (qsizetype i = 0; i < kValues; ++i)
        before += WeighArgument(arguments.at(i));
    const uint64_t left = byteBudget > before.bytes ? byteBudget - before.bytes : 0;
    const ArgumentsWeight values = WeighArguments(arguments.at(kValues), left);
    before += values.weight;
    return {before, values.complete};
}

} // namespace

AheadWeight WeighAhead(QDBusMessage& call, uint64_t byteBudget)
{
    const Carrier carrier = CarrierOf(call);
    if (carrier == Carrier::Invoke)
        return WeighInvoke(call.arguments(), byteBudget);
    if (carrier == Carrier::Set)
        ReplaceValues(call, ReadSetValue);
    return {WeighMessage(call), true};
}

void DecodeValueAhead(QDBusMessage& call)
{
    const Carrier carrier = CarrierOf(call);
    if (carrier != Carrier::None)
        ReplaceValues(call, carrier == Carrier::Set ? DecodeSetValue : DecodeArgumentsAhead);
}

} // namespace varnel::remoting
