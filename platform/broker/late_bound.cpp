/*
 * Reads and assigns a property by name in two steps: GetIDsOfNames turns the name into a DISPID,
 * then Invoke uses it. A failed lookup throws before Invoke is reached, and a failing HRESULT from
 * either step leaves as a RuntimeError carrying that code.
 */
#include "late_bound.h"

#include "runtime/runtime_error.h"

#include <QString>

#include <string>

namespace varnel {
namespace {

std::string Utf8(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

[[noreturn]] void Fail(HRESULT hr, const std::string& what)
{
    throw RuntimeError(hr, what + ": Automation error: " + DescribeHresult(hr));
}

DISPID IdOf(IDispatch& object, std::u16string_view name)
{
    // The view need not end in a null, which the names array requires.
    const std::u16string text(name);
    const char16_t* names[] = {text.c_str()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = object.GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, &id);
    if (hr == DISP_E_UNKNOWNNAME)
        throw RuntimeError(hr, "Object doesn't support this property or method: " + Utf8(name));
    if (FAILED(hr))
        Fail(hr, "Looking up " + Utf8(name));
    return id;
}

} // namespace

Variant GetProperty(IDispatch& object, std::u16string_view name)
{
    const DISPID id = IdOf(object, name);
    DISPPARAMS noArguments;
    Variant result;
    // Both flags, because a name alone does not tell a property from a method without arguments.
    const HRESULT hr = object.Invoke(id, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                     &noArguments, &result, nullptr, nullptr);
    if (FAILED(hr))
        Fail(hr, "Reading " + Utf8(name));
    return result;
}

void PutProperty(IDispatch& object, std::u16string_view name, Variant value)
{
    const DISPID id = IdOf(object, name);
    DISPID namedPut = DISPID_PROPERTYPUT;
    // One argument, and it is named: DISPID_PROPERTYPUT marks it as the new value, as IDispatch
    // requires for a put.
    DISPPARAMS arguments{&value, &namedPut, 1, 1};
    const HRESULT hr =
        object.Invoke(id, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYPUT, &arguments, nullptr, nullptr, nullptr);
    if (FAILED(hr))
        Fail(hr, "Assigning " + Utf8(name));
}

} // namespace varnel
