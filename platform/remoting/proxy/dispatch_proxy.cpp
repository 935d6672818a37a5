#include "dispatch_proxy.h"

#include "change_puts.h"
#include "remoting/connection/blocking_call.h"
#include "remoting/connection/verified_descriptors.h"
#include "remoting/wire/error_replies.h"
#include "remoting/wire/names_and_paths.h"
#include "remoting/wire/wire_codec.h"

#include "broker/variant.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QList>

#include <string>

namespace varnel::remoting {
namespace {

// DISP_E_NONAMEDARGS: the wire carries positional arguments and a put's value only.
constexpr HRESULT kNoNamedArguments = MakeHresult(0x80020007);

// Known to nothing outside this file: asked for it, a proxy hands out itself, so that
// RemoteAddressOf can tell a proxy from any other object without knowing its class.
const IID kRemoteDispatchIid{0x04E7FA8B, 0x4488, 0x4506, {0xBD, 0x29, 0x64, 0x8E, 0x4D, 0xFD, 0x05, 0x98}};

class RemoteDispatch final : public RefCounted<IDispatch> {
public:
    RemoteDispatch(QDBusConnection connection, QString service, QString path, const QMap<QString, int>& knownIds)
        : connection_(std::move(connection)), service_(std::move(service)), path_(std::move(path))
    {
        for (auto known = knownIds.cbegin(); known != knownIds.cend(); ++known)
            knownIds_.insert({known.key().toCaseFolded()}, {known.value()});
    }

    ~RemoteDispatch() override
    {
        // Not waited for: a proxy goes away without blocking on a server that may hang.
        // Should the message be lost with this process, the bus announces its exit.
        QDBusMessage release = Call(QStringLiteral("Release"));
        release.setAutoStartService(false);
        connection_.send(release);
    }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (iid == kRemoteDispatchIid)
            return QueryOneInterface(this, iid, object, {kRemoteDispatchIid});
        return QueryOneInterface<IDispatch>(this, iid, object, {IID_IUnknown, IID_IDispatch});
    }

    HRESULT GetTypeInfoCount(uint32_t* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }

    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }

    // An object's DISPIDs do not change while it lives, and a proxy is bound to one object:
    // each list of names is asked for once, and a lone name that the lookup shipped never.
    HRESULT GetIDsOfNames(const IID&, const char16_t* const* names, uint32_t count, LCID, DISPID* ids) override
    {
        if ((!names || !ids) && count != 0)
            return E_POINTER;
        QStringList list;
        for (uint32_t i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            list << QString::fromUtf16(names[i]);
        }
        // The server ignores the case of names: a lone name is kept case-folded, as the shipped ones.
        const QStringList key = count == 1 ? QStringList{list.front().toCaseFolded()} : list;
        auto known = knownIds_.constFind(key);
        if (known == knownIds_.cend()) {
            QList<int> found;
            if (const HRESULT hr = AskIdsOfNames(list, &found); FAILED(hr))
                return hr;
            known = knownIds_.insert(key, found);
        }
        std::copy(known->begin(), known->end(), ids);
        return S_OK;
    }

    HRESULT Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, uint32_t*) override
    {
        const bool passesFds = PassesDescriptors(connection_);
        const Transport transport = passesFds ? Transport::SharedMemory : Transport::Inline;
        QVariantList arguments;
        if (const HRESULT hr = EncodeArguments(flags, params, transport, &arguments); FAILED(hr))
            return hr;
        // Without descriptors a grid travels whole, so a put sends what changed where it can.
        std::optional<QDBusMessage> changed;
        if (!passesFds)
            changed = changePuts_.TryPut(member, flags, params, [this](const QVariantList& changes) {
                return CallAndWait(connection_, Call(QStringLiteral("PutChanges"), changes));
            });
        const auto wireFlags = static_cast<ushort>(passesFds ? flags | kResultInSharedMemory : flags);
        const QDBusMessage reply =
            changed ? *changed
                    : CallAndWait(connection_, Call(QStringLiteral("Invoke"), {member, QVariant::fromValue(wireFlags),
                                                                                QVariant::fromValue(arguments)}));
        HRESULT hr = HresultOf(reply);
        if (SUCCEEDED(hr) && !changed)
            hr = DecodeResult(reply, result);
        else if (SUCCEEDED(hr) && result)
            VariantClear(result); // a put returns VT_EMPTY
        if (SUCCEEDED(hr) && !passesFds)
            changePuts_.Succeeded(member, flags, params, result);
        if (FAILED(hr) && exception)
            exception->scode = hr;
        return hr;
    }

    RemoteAddress Address() const { return {connection_, service_, path_}; }

private:
    HRESULT AskIdsOfNames(const QStringList& names, QList<int>* ids) const
    {
        const QDBusMessage reply = CallAndWait(connection_, Call(QStringLiteral("GetIDsOfNames"), {names}));
        if (const HRESULT hr = HresultOf(reply); FAILED(hr))
            return hr;
        if (reply.signature() != QLatin1String("ai"))
            return E_UNEXPECTED;
        *ids = qdbus_cast<QList<int>>(reply.arguments().at(0));
        return ids->size() == names.size() ? S_OK : E_UNEXPECTED;
    }

    // The bus says NoReply when the server leaves it without replying (or when the bus
    // drops the reply); a call whose time ran out ends with the wait's own Timeout, and is
    // not followed by a second wait on a link that may be dead.
    HRESULT HresultOf(const QDBusMessage& reply) const
    {
        const HRESULT hr = HresultOfReply(reply);
        if (reply.errorName() != QDBusError::errorString(QDBusError::NoReply))
            return hr;
        return NameHasOwner(connection_, service_) == false ? RPC_E_SERVER_DIED : hr;
    }

    QDBusMessage Call(const QString& member, const QVariantList& arguments = {}) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, kDispatchInterface, member);
        call.setArguments(arguments);
        return call;
    }

    // Sizes are checked here, before anything is sent.
    static HRESULT EncodeArguments(uint16_t flags, const DISPPARAMS* params, Transport transport,
                                   QVariantList* arguments)
    {
        if (!params)
            return S_OK;
        const bool putValue = params->cNamedArgs == 1 && params->rgdispidNamedArgs
                              && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT
                              && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF));
        if (params->cNamedArgs != 0 && !putValue)
            return kNoNamedArguments;
        if (params->cArgs != 0 && !params->rgvarg)
            return E_POINTER;
        size_t bytes = 0;
        for (uint32_t i = params->cArgs; i-- > 0;) {
            QVariant wire;
            if (const HRESULT hr = EncodeVariant(params->rgvarg[i], &wire, &bytes, transport); FAILED(hr))
                return hr;
            arguments->append(wire);
        }
        return S_OK;
    }

    static HRESULT DecodeResult(const QDBusMessage& reply, VARIANT* result)
    {
        if (reply.signature() != QLatin1String("v"))
            return E_UNEXPECTED;
        Variant value;
        size_t bytes = 0;
        const QVariant wire = reply.arguments().at(0).value<QDBusVariant>().variant();
        if (const HRESULT hr = DecodeVariant(wire, &value, &bytes); FAILED(hr))
            return hr;
        if (result) {
            VariantClear(result);
            *result = value.Detach();
        }
        return S_OK;
    }

    QDBusConnection connection_;
    QString service_;
    QString path_;
    QHash<QStringList, QList<int>> knownIds_;
    ChangePuts changePuts_;
};

} // namespace

ComPtr<IDispatch> MakeRemoteDispatch(QDBusConnection connection, QString service, QString path,
                                     const QMap<QString, int>& knownIds)
{
    return MakeObject<RemoteDispatch>(std::move(connection), std::move(service), std::move(path), knownIds);
}

std::optional<RemoteAddress> RemoteAddressOf(IDispatch& object)
{
    void* proxy = nullptr;
    if (object.QueryInterface(kRemoteDispatchIid, &proxy) != S_OK)
        return std::nullopt;
    return ComPtr<RemoteDispatch>::Adopt(static_cast<RemoteDispatch*>(proxy))->Address();
}

} // namespace varnel::remoting
