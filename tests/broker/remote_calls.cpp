/*
 * Gives tests both sides of an object on the bus: late-bound calls through its IDispatch, and raw
 * D-Bus messages past the proxy. Grids made here can be put by name, and a value read back can be
 * flattened into an ArrayShape for comparison. Bus traffic recorded by a monitor is reduced to the
 * member names that matter for counting messages.
 */
#include "remote_calls.h"

#include "remoting/running_object_table.h"
#include "support/bus_monitor.h"

#include <QDBusConnection>

#include <cstring>

namespace varnel::test {

std::vector<std::string> BrokerCallsSeen(const BusMonitor& monitor)
{
    const std::string me = QDBusConnection::sessionBus().baseService().toStdString();
    std::vector<std::string> members;
    for (const SeenCall& call : monitor.Calls(me)) {
        const bool aboutNames = call.member == "GetNameOwner" || call.member == "NameHasOwner" ||
                                call.member == "GetConnectionUnixProcessID";
        // The two broker interfaces count with whatever member was called, the name questions by
        // member alone; other traffic, such as AddMatch, is dropped.
        if (call.interface == kDispatch.toStdString() || call.interface == kTable.toStdString() || aboutNames)
            members.push_back(call.member);
    }
    return members;
}

ComPtr<IDispatch> LookUp(const char* clsid, HRESULT* hr)
{
    ComPtr<IUnknown> object;
    // clsid must be a well-formed GUID, since the parsed result is dereferenced unchecked. hr
    // reports this lookup alone, not the later request for IDispatch.
    const HRESULT result = GetActiveObject(*GUID::Parse(clsid), nullptr, object.put());
    if (hr)
        *hr = result;
    return object.As<IDispatch>();
}

HRESULT GetByName(IDispatch* object, std::u16string_view name, Variant* value)
{
    // A string_view need not end in a null, which the name array requires.
    const std::u16string text(name);
    const char16_t* names[] = {text.c_str()};
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, &id); FAILED(hr))
        return hr;
    DISPPARAMS none;
    return object->Invoke(id, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
}

HRESULT PutByName(IDispatch* object, std::u16string_view name, const VARIANT& value)
{
    const std::u16string text(name);
    const char16_t* names[] = {text.c_str()};
    DISPID id = DISPID_UNKNOWN;
    if (const HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, &id); FAILED(hr))
        return hr;
    VARIANT argument = value;
    // A property put must name its new value with DISPID_PROPERTYPUT, hence one argument and one
    // named argument.
    DISPID putName = DISPID_PROPERTYPUT;
    DISPPARAMS params{&argument, &putName, 1, 1};
    return object->Invoke(id, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

Variant Int32Grid(uint32_t width, uint32_t height, const std::function<int32_t(uint32_t, uint32_t)>& value)
{
    const SAFEARRAYBOUND bounds[2] = {{width, 0}, {height, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    auto* data = static_cast<int32_t*>(array->pvData);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            data[size_t{y} * width + x] = value(x, y);
    return Variant::AdoptArray(VT_I4, array);
}

ArrayShape ShapeOf(const VARIANT& value)
{
    ArrayShape shape;
    shape.elementType = static_cast<VARTYPE>(value.vt & VT_TYPEMASK);
    // A value that is no array, or has a null one, yields just its element type.
    const SAFEARRAY* array = (value.vt & VT_ARRAY) ? value.parray : nullptr;
    if (!array)
        return shape;
    for (uint32_t dimension = 1; dimension <= array->cDims; ++dimension) {
        // Bounds are stored last dimension first, so with two dimensions, dimension 1 is at index
        // 1.
        const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - dimension];
        shape.bounds.emplace_back(bound.lLbound, bound.cElements);
    }
    const auto* bytes = static_cast<const uint8_t*>(array->pvData);
    // Copies the whole block, so the shape outlives value: 3 x 2 cells of 4 bytes give 24.
    shape.data.assign(bytes, bytes + SafeArrayElementCount(array) * array->cbElements);
    return shape;
}

QDBusMessage CallPeer(const QString& service, const QString& path, const QString& interfaceName,
                      const QString& member, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interfaceName, member);
    call.setArguments(arguments);
    // Blocks this thread for up to 20 s; a failure comes back as an error message, so callers
    // check its type.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
}

} // namespace varnel::test
