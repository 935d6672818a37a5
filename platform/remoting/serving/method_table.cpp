#include "method_table.h"

#include <QDBusError>

namespace varnel::remoting {

QDBusMessage AnswerWithMethod(const std::vector<Method>& methods, const QStringList& interfaces,
                              const QDBusMessage& call)
{
    const QString interfaceName = call.interface();
    if (!interfaceName.isEmpty() && !interfaces.contains(interfaceName))
        return call.createErrorReply(QDBusError::UnknownInterface,
                                     QStringLiteral("No interface '%1' at '%2'").arg(interfaceName, call.path()));
    for (const Method& method : methods) {
        if (method.member != call.member() || (!interfaceName.isEmpty() && method.interfaceName != interfaceName))
            continue;
        if (method.signature != call.signature())
            return WrongArguments(method.interfaceName, method.member, method.signature, call);
        return method.answer(call);
    }
    return NoSuchMethod(call);
}

QDBusMessage WrongArguments(const QString& interfaceName, const QString& member, const QString& signature,
                            const QDBusMessage& call)
{
    return call.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("%1.%2 takes (%3), not (%4)")
                                                              .arg(interfaceName, member, signature, call.signature()));
}

QDBusMessage NoSuchMethod(const QDBusMessage& call)
{
    return call.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No method '%1' in interface '%2' at '%3'")
                                                                .arg(call.member(), call.interface(), call.path()));
}

} // namespace varnel::remoting
