#include "decode_ahead.h"

#include "remoting/wire/names_and_paths.h"
#include "remoting/wire/wire_codec.h"

#include <QDBusVariant>

namespace varnel::remoting {
namespace {

// Set's arguments: interface, property, and the value in a variant.
constexpr qsizetype kSetValue = 2;

// Replaces the value a put carries by what step makes of it.
void ReplaceValue(QDBusMessage& call, QVariant (*step)(const QVariant&))
{
    if (call.interface() != kPropertiesInterface || call.member() != QLatin1String("Set"))
        return;
    QList<QVariant> arguments = call.arguments();
    if (arguments.size() != kSetValue + 1 || arguments[kSetValue].metaType() != QMetaType::fromType<QDBusVariant>())
        return;
    const QVariant wire = arguments[kSetValue].value<QDBusVariant>().variant();
    arguments[kSetValue] = QVariant::fromValue(QDBusVariant(step(wire)));
    call.setArguments(arguments);
}

} // namespace

void ReadValueAhead(QDBusMessage& call)
{
    ReplaceValue(call, ReadOutOfMessage);
}

void DecodeValueAhead(QDBusMessage& call)
{
    ReplaceValue(call, DecodeAhead);
}

} // namespace varnel::remoting
