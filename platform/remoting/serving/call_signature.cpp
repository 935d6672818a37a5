#include "call_signature.h"

#include "method_table.h"
#include "remoting/wire/names_and_paths.h"

#include <array>

namespace varnel::remoting {
namespace {

struct Member {
    const QString& interfaceName;
    QString member;
    QString signature;
};

// Every method of the interfaces the broker serves; the typed interface of an object has
// none (its properties are reached through Properties).
const std::array<Member, 11>& ServedMembers()
{
    static const std::array<Member, 11> members{{
        {kDispatchInterface, QStringLiteral("GetIDsOfNames"), QStringLiteral("as")},
        {kDispatchInterface, QStringLiteral("Invoke"), QStringLiteral("iqav")},
        {kDispatchInterface, QStringLiteral("Release"), {}},
        {kDispatchInterface, QStringLiteral("PutChanges"), QStringLiteral("it(qa(iu)ay)")},
        {kPropertiesInterface, QStringLiteral("Get"), QStringLiteral("ss")},
        {kPropertiesInterface, QStringLiteral("Set"), QStringLiteral("ssv")},
        {kPropertiesInterface, QStringLiteral("GetAll"), QStringLiteral("s")},
        {kIntrospectableInterface, QStringLiteral("Introspect"), {}},
        {kRunningObjectTableInterface, QStringLiteral("Lookup"), QStringLiteral("s")},
        {kRunningObjectTableInterface, QStringLiteral("List"), {}},
        {kRunningObjectTableInterface, QStringLiteral("GetObject"), QStringLiteral("o")},
    }};
    return members;
}

} // namespace

std::optional<QDBusMessage> RefusalBySignature(const QDBusMessage& call)
{
    if (call.signature().isEmpty())
        return std::nullopt;
    const Member* named = nullptr;
    for (const Member& served : ServedMembers()) {
        if (served.member != call.member() || (!call.interface().isEmpty() && served.interfaceName != call.interface()))
            continue;
        if (served.signature == call.signature())
            return std::nullopt;
        named = &served;
    }
    if (named)
        return WrongArguments(named->interfaceName, named->member, named->signature, call);
    return NoSuchMethod(call);
}

} // namespace varnel::remoting
