#include "dispatch_stub.h"

#include "invoke_arguments.h"

#include "remoting/wire/error_replies.h"
#include "remoting/wire/wire_codec.h"

#include "broker/variant.h"

#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace varnel::remoting {
namespace {

constexpr uint16_t kKnownFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;

QDBusMessage ReplyWithValue(const QDBusMessage& call, const VARIANT& value, Transport transport = Transport::Inline)
{
    QVariant wire;
    size_t bytes = 0;
    if (const HRESULT hr = EncodeVariant(value, &wire, &bytes, transport); FAILED(hr))
        return ErrorReply(call, hr);
    return call.createReply(QVariant::fromValue(QDBusVariant(wire)));
}

HRESULT IdOfName(IDispatch* object, const QString& name, DISPID* id)
{
    const std::u16string text = name.toStdU16String();
    const char16_t* names[] = {text.c_str()};
    return object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, id);
}

// The value of one readable property, or a failure.
Outcome GetProperty(IDispatch* object, const QString& name)
{
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = IdOfName(object, name, &id); FAILED(hr))
        return {hr, {}};
    return InvokeMember(object, id, DISPATCH_PROPERTYGET, {});
}

// The D-Bus type of a value's wire form.
QString WireSignature(const QVariant& wire)
{
    return QString::fromLatin1(QDBusMetaType::typeToSignature(wire.metaType()));
}

// A property's value as the Properties interface carries it: the wire form, or for a
// property of type "v" the wire form in one more variant.
HRESULT CarriedValue(const PropertyDescription& property, const VARIANT& value, QVariant* carried, size_t* bytes)
{
    QVariant wire;
    if (const HRESULT hr = EncodeVariant(value, &wire, bytes); FAILED(hr))
        return hr;
    if (property.signature == QLatin1String("v")) {
        *carried = QVariant::fromValue(QDBusVariant(wire));
        return S_OK;
    }
    // The object changed what its property holds since the bus was told its type.
    if (WireSignature(wire) != property.signature)
        return DISP_E_TYPEMISMATCH;
    *carried = wire;
    return S_OK;
}

QDBusMessage UnknownProperty(const QDBusMessage& call, const QString& name, const char* why)
{
    return call.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("Property '%1' %2").arg(name, why));
}

// Get, Set and GetAll name the object's own interface, or none.
bool NamesOtherInterface(const InterfaceDescription& description, const QDBusMessage& call)
{
    const QString interfaceName = call.arguments().at(0).toString();
    return !interfaceName.isEmpty() && interfaceName != description.name;
}

QDBusMessage UnknownInterface(const QDBusMessage& call)
{
    return call.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("No interface '%1' at '%2'")
                                                                   .arg(call.arguments().at(0).toString(), call.path()));
}

// IDispatch::Invoke with the arguments as DISPPARAMS lists them, last first, lent to the
// member: they stay with their owner.
Outcome InvokeWithLentArguments(IDispatch* object, DISPID member, uint16_t flags, std::span<Variant> lastFirst)
{
    static_assert(sizeof(Variant) == sizeof(VARIANT), "rgvarg steps over Variants as VARIANTs");
    DISPID putName = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = lastFirst.empty() ? nullptr : lastFirst.data();
    params.cArgs = static_cast<uint32_t>(lastFirst.size());
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && !lastFirst.empty()) {
        params.rgdispidNamedArgs = &putName;
        params.cNamedArgs = 1;
    }
    Outcome outcome;
    EXCEPINFO exception;
    uint32_t argumentError = 0;
    outcome.hr = object->Invoke(member, GUID_NULL, LOCALE_NEUTRAL, flags, &params, &outcome.result, &exception,
                                &argumentError);
    return outcome;
}

} // namespace

Outcome InvokeMember(IDispatch* object, DISPID member, uint16_t flags, std::vector<Variant> arguments)
{
    // DISPPARAMS lists the last argument first; a put's value is the named argument. The
    // owning list itself is reversed, so a callee that replaces what an in/out argument
    // holds leaves its new value with the one owner that frees it.
    std::reverse(arguments.begin(), arguments.end());
    return InvokeWithLentArguments(object, member, flags, arguments);
}

QDBusMessage AnswerGetIDsOfNames(IDispatch* object, const QDBusMessage& call)
{
    const QStringList names = call.arguments().at(0).toStringList();
    if (names.isEmpty())
        return call.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("GetIDsOfNames needs at least one name"));
    std::vector<std::u16string> texts;
    std::vector<const char16_t*> pointers;
    for (const QString& name : names)
        texts.push_back(name.toStdU16String());
    for (const std::u16string& text : texts)
        pointers.push_back(text.c_str());
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    const HRESULT hr = object->GetIDsOfNames(GUID_NULL, pointers.data(), static_cast<uint32_t>(pointers.size()),
                                             LOCALE_NEUTRAL, ids.data());
    if (FAILED(hr))
        return ErrorReply(call, hr);
    return call.createReply(QVariant::fromValue(QList<int>(ids.begin(), ids.end())));
}

QDBusMessage AnswerInvoke(IDispatch* object, const QDBusMessage& call)
{
    const QVariantList in = call.arguments();
    const auto wireFlags = in.at(1).value<ushort>();
    const auto flags = static_cast<uint16_t>(wireFlags & ~kResultInSharedMemory);
    if (flags == 0 || (flags & ~kKnownFlags))
        return ErrorReply(call, E_INVALIDARG);
    // Decoded as the call was taken, unless it came another way.
    const std::shared_ptr<DecodedArguments> arguments = TakeArguments(in.at(2));
    if (FAILED(arguments->hr))
        return ErrorReply(call, arguments->hr);
    Outcome outcome = InvokeWithLentArguments(object, in.at(0).toInt(), flags, arguments->lastFirst);
    if (FAILED(outcome.hr))
        return ErrorReply(call, outcome.hr);
    const bool shared = wireFlags & kResultInSharedMemory;
    return ReplyWithValue(call, outcome.result, shared ? Transport::SharedMemory : Transport::Inline);
}

// The property that a Properties Get or Set names; null, with the error reply in *refusal,
// when it names another interface or no property of this one.
const PropertyDescription* NamedProperty(const InterfaceDescription& description, const QDBusMessage& call,
                                         QDBusMessage* refusal)
{
    if (NamesOtherInterface(description, call)) {
        *refusal = UnknownInterface(call);
        return nullptr;
    }
    const QString name = call.arguments().at(1).toString();
    const PropertyDescription* property = description.Find(name);
    if (!property)
        *refusal = UnknownProperty(call, name, "does not exist");
    return property;
}

QDBusMessage AnswerGet(IDispatch* object, const InterfaceDescription& description, const QDBusMessage& call)
{
    QDBusMessage refusal;
    const PropertyDescription* property = NamedProperty(description, call, &refusal);
    if (!property)
        return refusal;
    const QString name = call.arguments().at(1).toString();
    if (!property->readable)
        return UnknownProperty(call, name, "cannot be read");
    const Outcome outcome = GetProperty(object, name);
    QVariant carried;
    size_t bytes = 0;
    const HRESULT hr = FAILED(outcome.hr) ? outcome.hr : CarriedValue(*property, outcome.result, &carried, &bytes);
    if (FAILED(hr))
        return ErrorReply(call, hr);
    return call.createReply(QVariant::fromValue(QDBusVariant(carried)));
}

QDBusMessage AnswerSet(IDispatch* object, const InterfaceDescription& description, const QDBusMessage& call)
{
    QDBusMessage refusal;
    const PropertyDescription* property = NamedProperty(description, call, &refusal);
    if (!property)
        return refusal;
    const QString name = call.arguments().at(1).toString();
    if (!property->writable)
        return call.createErrorReply(QDBusError::PropertyReadOnly, QStringLiteral("Property '%1' cannot be written").arg(name));
    QVariant wire = call.arguments().at(2).value<QDBusVariant>().variant();
    if (wire.metaType() == QMetaType::fromType<QDBusVariant>())
        wire = wire.value<QDBusVariant>().variant();
    std::vector<Variant> arguments(1);
    size_t bytes = 0;
    if (const HRESULT hr = DecodeVariant(wire, &arguments[0], &bytes); FAILED(hr))
        return ErrorReply(call, hr);
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = IdOfName(object, name, &id); FAILED(hr))
        return ErrorReply(call, hr);
    const Outcome outcome = InvokeMember(object, id, DISPATCH_PROPERTYPUT, std::move(arguments));
    if (FAILED(outcome.hr))
        return ErrorReply(call, outcome.hr);
    return call.createReply();
}

QDBusMessage AnswerGetAll(IDispatch* object, const InterfaceDescription& description, const QDBusMessage& call)
{
    if (NamesOtherInterface(description, call))
        return UnknownInterface(call);
    QVariantMap values;
    size_t bytes = 0;
    for (const PropertyDescription& property : description.properties) {
        if (!property.readable)
            continue;
        const Outcome outcome = GetProperty(object, QString::fromStdString(property.name));
        QVariant carried;
        const HRESULT hr = FAILED(outcome.hr) ? outcome.hr : CarriedValue(property, outcome.result, &carried, &bytes);
        if (FAILED(hr))
            return ErrorReply(call, hr);
        values.insert(QString::fromStdString(property.name), carried);
    }
    return call.createReply(QVariant::fromValue(values));
}

QString CarriedSignature(IDispatch* object, const std::string& property, VARTYPE declared)
{
    const QString variant = QStringLiteral("v");
    Variant sample;
    if (declared == VT_VARIANT) {
        Outcome outcome = GetProperty(object, QString::fromStdString(property));
        // An empty value says nothing about what the property will hold.
        if (FAILED(outcome.hr) || outcome.result.vt == VT_EMPTY || outcome.result.vt == VT_NULL)
            return variant;
        sample = std::move(outcome.result);
    } else {
        sample.vt = declared;
    }
    QVariant wire;
    size_t bytes = 0;
    return FAILED(EncodeVariant(sample, &wire, &bytes)) ? variant : WireSignature(wire);
}

} // namespace varnel::remoting
