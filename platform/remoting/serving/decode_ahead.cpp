#include "decode_ahead.h"

#include "invoke_arguments.h"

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

// Set's value by what step makes of it.
QVariant SetValueBy(const QVariant& carried, Step step)
{
    if (carried.metaType() != QMetaType::fromType<QDBusVariant>())
        return carried;
    return QVariant::fromValue(QDBusVariant(step(carried.value<QDBusVariant>().variant())));
}

// Replaces the values the call carries by what setStep makes of Set's, or invokeStep of
// Invoke's list.
void ReplaceValues(QDBusMessage& call, Step setStep, Step invokeStep)
{
    const Carrier carrier = CarrierOf(call);
    if (carrier == Carrier::None)
        return;
    QList<QVariant> arguments = call.arguments();
    QVariant& values = arguments[kValues];
    values = carrier == Carrier::Set ? SetValueBy(values, setStep) : invokeStep(values);
    call.setArguments(arguments);
}

} // namespace

void ReadValueAhead(QDBusMessage& call)
{
    ReplaceValues(call, ReadOutOfMessage, ReadArgumentsOutOfMessage);
}

CallWeight WeighDecodedValues(const QDBusMessage& call)
{
    if (CarrierOf(call) != Carrier::Invoke)
        return {};
    return WeighDecodedArguments(call.arguments().at(kValues));
}

void DecodeValueAhead(QDBusMessage& call)
{
    ReplaceValues(call, DecodeAhead, DecodeArgumentsAhead);
}

} // namespace varnel::remoting
