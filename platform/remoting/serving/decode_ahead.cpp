#include "decode_ahead.h"

#include "remoting/wire/names_and_paths.h"
#include "remoting/wire/wire_codec.h"

#include <QDBusArgument>
#include <QDBusVariant>

namespace varnel::remoting {
namespace {

// Set's arguments are the interface, the property and the value in a variant; Invoke's
// the member, the flags and the values, each in a variant.
constexpr qsizetype kValues = 2;

using Step = QVariant (*)(const QVariant&);

// Set's value by what step makes of it.
QVariant SetValueBy(const QVariant& carried, Step step)
{
    if (carried.metaType() != QMetaType::fromType<QDBusVariant>())
        return carried;
    return QVariant::fromValue(QDBusVariant(step(carried.value<QDBusVariant>().variant())));
}

// Invoke's values by what step makes of each: the list read out of the message as a whole.
QVariant InvokeValuesBy(const QVariant& carried, Step step)
{
    auto values = qdbus_cast<QList<QDBusVariant>>(carried);
    for (QDBusVariant& value : values)
        value.setVariant(step(value.variant()));
    return QVariant::fromValue(values);
}

// Replaces the values a put carries by what step makes of them.
void ReplaceValues(QDBusMessage& call, Step step)
{
    const bool set = call.interface() == kPropertiesInterface && call.member() == QLatin1String("Set");
    const bool invoke = call.interface() == kDispatchInterface && call.member() == QLatin1String("Invoke");
    QList<QVariant> arguments = call.arguments();
    if ((!set && !invoke) || arguments.size() != kValues + 1)
        return;
    arguments[kValues] = set ? SetValueBy(arguments[kValues], step) : InvokeValuesBy(arguments[kValues], step);
    call.setArguments(arguments);
}

} // namespace

void ReadValueAhead(QDBusMessage& call)
{
    ReplaceValues(call, ReadOutOfMessage);
}

void DecodeValueAhead(QDBusMessage& call)
{
    ReplaceValues(call, DecodeAhead);
}

} // namespace varnel::remoting
