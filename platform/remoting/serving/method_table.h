#pragma once

#include <QDBusMessage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace varnel::remoting {

// The methods one bus object answers, and the standard errors for calls that name none of
// them: an interface the object lacks is UnknownInterface, a member its interface lacks
// UnknownMethod, a known method with other arguments InvalidArgs.
struct Method {
    QString interfaceName;
    QString member;
    QString signature;
    std::function<QDBusMessage(const QDBusMessage&)> answer;
};

// interfaces lists every interface the object shows, including those without methods. A
// call without an interface name picks the first method of that member.
QDBusMessage AnswerWithMethod(const std::vector<Method>& methods, const QStringList& interfaces,
                              const QDBusMessage& call);

// The refusals of AnswerWithMethod: call names member of interfaceName, which takes
// signature, with other arguments; call names a member that its interface lacks.
QDBusMessage WrongArguments(const QString& interfaceName, const QString& member, const QString& signature,
                            const QDBusMessage& call);
QDBusMessage NoSuchMethod(const QDBusMessage& call);

} // namespace varnel::remoting
