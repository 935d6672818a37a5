#include "decode_ahead.h"

#include "invoke_arguments.h"

#include "remoting/wire/names_and_paths.h"
#include "remoting/wire/wire_codec.h"

#include <QDBusVariant>

namespace varnel::remoting {
namespace {

// Set's arguments: interface, property, and the value in a variant; Invoke's: member,
// flags, and the arguments (av).
constexpr qsizetype kCarried = 2;

using Step = QVariant (*)(const QVariant&);

bool IsPut(const QDBusMessage& call)
{
    return call.interface() == kPropertiesInterface && call.member() == QLatin1String("Set");
}

// Invoke is served on the dispatch interface alone, so a call of it may name none.
bool IsInvoke(const QDBusMessage& call)
{
    return (call.interface().isEmpty() || call.interface() == kDispatchInterface) &&
           call.member() == QLatin1String("Invoke") && call.signature() == QLatin1String("iqav");
}

// Replaces what a put or an Invoke carries by what its step makes of it.
void ReplaceCarried(QDBusMessage& call, Step putStep, Step invokeStep)
{
    const bool put = IsPut(call);
    if (!put && !IsInvoke(call))
        return;
    QList<QVariant> arguments = call.arguments();
    if (arguments.size() != kCarried + 1)
        return;
    QVariant& carried = arguments[kCarried];
    if (!put) {
        carried = invokeStep(carried);
    } else if (carried.metaType() == QMetaType::fromType<QDBusVariant>()) {
        carried = QVariant::fromValue(QDBusVariant(putStep(carried.value<QDBusVariant>().variant())));
    } else {
        return;
    }
    call.setArguments(arguments);
}

} // namespace

void ReadValueAhead(QDBusMessage& call)
{
    ReplaceCarried(call, ReadOutOfMessage, ReadArgumentsOutOfMessage);
}

void DecodeValueAhead(QDBusMessage& call)
{
    ReplaceCarried(call, DecodeAhead, DecodeArgumentsAhead);
}

} // namespace varnel::remoting
