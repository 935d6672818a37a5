#include "change_put.h"

#include "dispatch_stub.h"
#include "remoting/wire/array_form.h"
#include "remoting/wire/array_grid.h"
#include "remoting/wire/error_replies.h"
#include "remoting/wire/names_and_paths.h"
#include "remoting/wire/wire_codec.h"

#include "broker/grid_changes/grid_changes.h"

namespace varnel::remoting {
namespace {

// PutChanges's arguments.
constexpr qsizetype kDispid = 0;
constexpr qsizetype kBase = 1;
constexpr qsizetype kChanges = 2;

const QString kPutChangesSignature = QStringLiteral("it(qa(iu)ay)");

bool HoldsVersion(const VARIANT& value, uint16_t elementType, uint64_t version)
{
    return value.vt == (VT_ARRAY | elementType) && value.parray && ArrayGrid(*value.parray).Version() == version;
}

std::span<const std::byte> Bytes(const QByteArray& data)
{
    return {reinterpret_cast<const std::byte*>(data.constData()), static_cast<size_t>(data.size())};
}

} // namespace

QDBusMessage AnswerPutChanges(IDispatch* object, const QDBusMessage& call)
{
    const QVariantList in = call.arguments();
    const std::optional<ArrayForm> changes = ReadArrayForm(in.at(kChanges));
    if (!changes)
        return ErrorReply(call, E_INVALIDARG);
    const DISPID member = in.at(kDispid).toInt();
    const Outcome current = InvokeMember(object, member, DISPATCH_PROPERTYGET, {});
    if (FAILED(current.hr))
        return ErrorReply(call, current.hr);
    if (!HoldsVersion(current.result, changes->elementType, in.at(kBase).toULongLong()))
        return ErrorReply(call, E_CHANGED_STATE);
    const ArrayGrid base(*current.result.parray);
    const auto rebuild = [&](std::span<std::byte> block) {
        const grid_changes::GridView next{changes->elementType, base.View().elementSize, changes->bounds, {}};
        const auto result = grid_changes::ApplyChanges(base.View(), next, Bytes(changes->data), block);
        return result == grid_changes::ApplyResult::Applied ? S_OK : E_INVALIDARG;
    };
    std::vector<Variant> arguments(1);
    if (const HRESULT hr = DecodeArrayWrittenBy(changes->elementType, changes->bounds, rebuild, &arguments[0]);
        FAILED(hr))
        return ErrorReply(call, hr);
    const Outcome put = InvokeMember(object, member, DISPATCH_PROPERTYPUT, std::move(arguments));
    return FAILED(put.hr) ? ErrorReply(call, put.hr) : call.createReply();
}

CallWeight WeighAppliedChanges(const QDBusMessage& call)
{
    if (call.member() != QLatin1String("PutChanges") || call.signature() != kPutChangesSignature ||
        (!call.interface().isEmpty() && call.interface() != kDispatchInterface))
        return {};
    const std::optional<ArrayForm> changes = ReadArrayForm(call.arguments().at(kChanges));
    if (!changes)
        return {};
    const std::optional<size_t> size =
        grid_changes::DataBlockSize(SafeArrayElementSize(changes->elementType), changes->bounds);
    if (!size)
        return {};
    if (*size >= kSharedThreshold)
        return {0, 0, *size};
    return {*size, 0, 0};
}

} // namespace varnel::remoting
