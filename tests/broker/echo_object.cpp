/*
 * Implements an object with one read-write property whose type description is assembled in memory.
 * A client turns the property's name into an id with GetIDsOfNames, passes that id to Invoke, and
 * can get the matching description from GetTypeInfo. Calls are tied together only by the stored
 * value: a put replaces it and a get copies it out.
 */
#include "echo_object.h"

#include <algorithm>
#include <string_view>

namespace varnel::test {
namespace {

constexpr DISPID kValue = 1;

std::shared_ptr<const TypeLibraryData> EchoLibrary()
{
    auto library = std::make_shared<TypeLibraryData>();
    library->name = "VarnelTest";
    TypeInfoData type;
    type.name = "_Echo";
    type.baseInterface = "IDispatch";
    const auto variantPointer = static_cast<VARTYPE>(VT_VARIANT | VT_BYREF);
    MemberInfo get;
    get.name = "Value";
    get.id = kValue;
    get.kind = InvokeKind::PropertyGet;
    get.parameters = {{variantPointer, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}};
    // The put starts as a copy of the get, so both keep one name and one DISPID and differ in kind
    // and parameters alone.
    MemberInfo put = get;
    put.kind = InvokeKind::PropertyPut;
    put.parameters = {{variantPointer, PARAMFLAG_FIN | PARAMFLAG_FOUT}};
    type.members = {get, put};
    library->types.push_back(std::move(type));
    return library;
}

class EchoTypeInfo final : public RefCounted<ITypeInfo> {
public:
    explicit EchoTypeInfo(std::shared_ptr<const TypeLibraryData> library) : library_(std::move(library)) {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IUnknown*>(this);
        return S_OK;
    }
    // front() needs at least one type in the library, which EchoLibrary provides. The reference is
    // valid only while library_ is held.
    const TypeInfoData& Type() const override { return library_->types.front(); }
    const TypeLibraryData& Library() const override { return *library_; }

private:
    std::shared_ptr<const TypeLibraryData> library_;
};

bool IsValueIgnoringCase(std::u16string_view name)
{
    const std::u16string_view value = u"value";
    // The sizes must be compared first, since std::equal reads as many characters from value as
    // name has. Only name is folded, because value is already lower case: u'V' becomes u'v', while
    // a character outside A to Z is compared as it is.
    return name.size() == value.size() && std::equal(name.begin(), name.end(), value.begin(), [](char16_t a, char16_t b) {
               return (a >= u'A' && a <= u'Z' ? static_cast<char16_t>(a - u'A' + u'a') : a) == b;
           });
}

} // namespace

EchoObject::EchoObject(std::function<void(std::u16string_view)> nameAsked)
    : library_(EchoLibrary()), nameAsked_(std::move(nameAsked))
{
}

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

HRESULT EchoObject::GetTypeInfoCount(uint32_t* count)
{
    *count = 1;
    return S_OK;
}

HRESULT EchoObject::GetTypeInfo(uint32_t index, LCID, ITypeInfo** info)
{
    if (index != 0)
        return DISP_E_BADINDEX;
    *info = MakeObject<EchoTypeInfo>(library_).Detach();
    return S_OK;
}

HRESULT EchoObject::GetIDsOfNames(const IID&, const char16_t* const* names, uint32_t count, LCID, DISPID* ids)
{
    HRESULT hr = S_OK;
    for (uint32_t i = 0; i < count; ++i) {
        if (nameAsked_)
            nameAsked_(names[i]);
        // Only the first name can be the member. Asked for "VALUE" and "x", the loop fills in 1
        // and DISPID_UNKNOWN and returns DISP_E_UNKNOWNNAME; it runs on after a miss so that each
        // id gets set.
        ids[i] = i == 0 && IsValueIgnoringCase(names[i]) ? kValue : DISPID_UNKNOWN;
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT EchoObject::Invoke(DISPID member, const IID&, LCID, uint16_t flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO*, uint32_t*)
{
    if (member != kValue)
        return DISP_E_MEMBERNOTFOUND;
    const uint32_t arguments = params ? params->cArgs : 0;
    // The get is tested first, so a call with both property flags set reads the value and leaves
    // it unchanged.
    if (flags & DISPATCH_PROPERTYGET) {
        if (arguments != 0)
            return DISP_E_BADPARAMCOUNT;
        return result ? VariantCopy(result, &value_) : S_OK;
    }
    if (flags & DISPATCH_PROPERTYPUT) {
        if (arguments != 1)
            return DISP_E_BADPARAMCOUNT;
        // VariantCopyInd follows a VT_BYREF argument, so the stored value does not point into
        // memory that the caller may free after the call.
        return VariantCopyInd(&value_, &params->rgvarg[0]);
    }
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace varnel::test
