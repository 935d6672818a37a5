/*
 * Turns an HRESULT into a D-Bus error reply and a received reply back into an HRESULT. On the way
 * out the name comes from a table and the message carries the code itself, so a code without a
 * name of its own still arrives exactly. On the way back the carried code comes first, then the
 * name, then E_FAIL. Names without this broker's prefix are looked up among the bus's errors
 * instead.
 */
#include "error_replies.h"

#include <array>

namespace varnel::remoting {
namespace {

struct NamedError {
    HRESULT hr;
    const char* name;
};

// Searched by code for outgoing replies and by name for incoming ones, so each code and each name
// may stand here only once.
constexpr std::array kNamedErrors{
    NamedError{DISP_E_TYPEMISMATCH, "TypeMismatch"},
    NamedError{DISP_E_UNKNOWNNAME, "UnknownName"},
    NamedError{DISP_E_MEMBERNOTFOUND, "MemberNotFound"},
    NamedError{DISP_E_BADPARAMCOUNT, "BadParamCount"},
    NamedError{DISP_E_BADVARTYPE, "BadVarType"},
    NamedError{RPC_E_DISCONNECTED, "Disconnected"},
    NamedError{E_MESSAGE_TOO_LARGE, "TooLarge"},
    NamedError{E_INVALIDARG, "InvalidArgs"},
    NamedError{MK_E_UNAVAILABLE, "Unavailable"},
    NamedError{CO_E_CLASSSTRING, "UnknownClass"},
    NamedError{E_CHANGED_STATE, "Changed"},
};

const QString kErrorPrefix = QStringLiteral("org.varnel.Broker.Error.");
const QString kFailedName = QStringLiteral("Failed");

// "0x80020005: ..." -> 0x80020005
bool ParseCarriedCode(const QString& message, HRESULT* hr)
{
    // The shortest match is 11 characters: 0x, eight digits and the colon at index 10.
    if (!message.startsWith(QStringLiteral("0x")) || message.size() < 11 || message[10] != ':')
        return false;
    bool ok = false;
    const uint32_t value = message.mid(2, 8).toUInt(&ok, 16);
    // On a failed parse *hr keeps the caller's value.
    if (ok)
        *hr = MakeHresult(value);
    return ok;
}

// The bus's own errors, and the standard ones this broker answers with where D-Bus names
// the situation, as the nearest code.
constexpr std::array kBusErrors{
    NamedError{RPC_E_TIMEOUT, "NoReply"},
    NamedError{RPC_E_TIMEOUT, "Timeout"},
    NamedError{RPC_E_TIMEOUT, "TimedOut"},
    NamedError{RPC_E_SERVER_DIED, "ServiceUnknown"},
    NamedError{RPC_E_SERVER_DIED, "NameHasNoOwner"},
    // This process's own connection has gone, not the peer.
    NamedError{RPC_E_CONNECTION_TERMINATED, "Disconnected"},
    NamedError{RPC_E_SERVERCALL_RETRYLATER, "LimitsExceeded"},
    NamedError{RPC_E_DISCONNECTED, "UnknownObject"},
    NamedError{E_NOINTERFACE, "UnknownInterface"},
    NamedError{DISP_E_MEMBERNOTFOUND, "UnknownMethod"},
    NamedError{DISP_E_UNKNOWNNAME, "UnknownProperty"},
    NamedError{DISP_E_MEMBERNOTFOUND, "PropertyReadOnly"},
    NamedError{E_INVALIDARG, "InvalidArgs"},
};

const QString kBusErrorPrefix = QStringLiteral("org.freedesktop.DBus.Error.");

HRESULT HresultOfBusError(const QString& name)
{
    // Searched by name alone, so names may share a code. "Disconnected" gives
    // RPC_E_CONNECTION_TERMINATED here but RPC_E_DISCONNECTED under the broker's own prefix.
    if (name.startsWith(kBusErrorPrefix))
        for (const NamedError& error : kBusErrors)
            if (name.mid(kBusErrorPrefix.size()) == QLatin1String(error.name))
                return error.hr;
    return E_FAIL;
}

} // namespace

QString ErrorNameFor(HRESULT hr)
{
    for (const NamedError& error : kNamedErrors)
        if (error.hr == hr)
            return kErrorPrefix + QLatin1String(error.name);
    return kErrorPrefix + kFailedName;
}

QString ErrorMessageFor(HRESULT hr)
{
    // Unsigned, since a failure code is negative and would print with a minus sign. The padding to
    // eight digits keeps the colon where ParseCarriedCode looks for it.
    const QString hex = QString::number(static_cast<uint32_t>(hr), 16).rightJustified(8, '0').toUpper();
    return QStringLiteral("0x") + hex + QStringLiteral(": ") + QLatin1String(DescribeHresult(hr));
}

QDBusMessage ErrorReply(const QDBusMessage& call, HRESULT hr)
{
    return call.createErrorReply(ErrorNameFor(hr), ErrorMessageFor(hr));
}

HRESULT HresultOfReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return S_OK;
    const QString name = reply.errorName();
    if (!name.startsWith(kErrorPrefix))
        return HresultOfBusError(name);
    HRESULT hr = E_FAIL;
    // A carried success code such as 0x00000000 is passed over, so that an error reply never reads
    // as success.
    if (ParseCarriedCode(reply.errorMessage(), &hr) && FAILED(hr))
        return hr;
    for (const NamedError& error : kNamedErrors)
        if (name.mid(kErrorPrefix.size()) == QLatin1String(error.name))
            return error.hr;
    // "Failed" is not in the table, so a reply of that name without a usable code ends here.
    return E_FAIL;
}

} // namespace varnel::remoting
