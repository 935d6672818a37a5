/*
 * Stores one Variant and serves it as a dispatch property, with names and DISPIDs taken from a
 * type library kept as a Qt resource. Calls arrive through the DispatchObject base, which uses the
 * dispatcher made here to reach get_Value and put_Value.
 */
#include "echo_object.h"

#include <QFile>

// A resource in a static library is registered only when asked for, and the asking may not
// stand inside a namespace.
static void RegisterTestObjectResources() { Q_INIT_RESOURCE(test_objects); }

namespace varnel::test {
namespace {

// Null when the resource cannot be opened or does not parse.
std::shared_ptr<const TypeLibraryData> EchoLibrary()
{
    RegisterTestObjectResources();
    QFile file(QStringLiteral(":/test-objects/echo_type_library.json"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    auto library = LoadTypeLibrary(file.readAll());
    return library ? std::make_shared<const TypeLibraryData>(std::move(*library)) : nullptr;
}

} // namespace

EchoObject::EchoObject(std::function<void(std::u16string_view)> nameAsked) : nameAsked_(std::move(nameAsked)) {}

HRESULT EchoObject::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch)
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDispatch*>(this);
    return S_OK;
}

HRESULT EchoObject::GetIDsOfNames(const IID& reserved, const char16_t* const* names, uint32_t count, LCID locale,
                                  DISPID* ids)
{
    // Names are reported before the lookup, so unknown ones are heard too.
    if (nameAsked_ && names)
        for (uint32_t i = 0; i < count; ++i)
            nameAsked_(names[i]);
    return DispatchObject::GetIDsOfNames(reserved, names, count, locale, ids);
}

HRESULT EchoObject::get_Value(VARIANT* value) { return VariantCopy(value, &value_); }

// VariantCopyInd follows a by-reference value, so value_ does not point into the caller's memory.
HRESULT EchoObject::put_Value(VARIANT* value) { return VariantCopyInd(&value_, value); }

const Dispatcher<IEcho>& EchoObject::Dispatch() const
{
    // Built on the first call and shared by all echo objects, so the library is loaded once.
    static const Dispatcher<IEcho> dispatcher(CreateTypeInfo(EchoLibrary(), IEcho::kTypeIndex), IEcho::Slots());
    return dispatcher;
}

} // namespace varnel::test
