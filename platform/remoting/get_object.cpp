/*
 * Chains three lookups, from name to CLSID to running object to IDispatch, each turning its own
 * failure into a RuntimeError, so the pointer returned is not null.
 */
#include "get_object.h"

#include "running_object_table.h"
#include "session_bus.h"
#include "broker/class_registry.h"
#include "runtime/runtime_error.h"

#include <QString>

#include <string>

namespace varnel {

ComPtr<IDispatch> GetObject(std::u16string_view progId)
{
    // A string view need not end in a null character, but CLSIDFromProgID gets a bare pointer, so
    // the text is copied into a string that does.
    const std::u16string text(progId);
    const std::string name = QString::fromStdU16String(text).toStdString();
    CLSID clsid;
    if (const HRESULT hr = CLSIDFromProgID(text.c_str(), &clsid); FAILED(hr))
        throw RuntimeError(hr, "No class is registered as " + name);
    ComPtr<IUnknown> running;
    if (const HRESULT hr = GetActiveObject(clsid, nullptr, running.put()); FAILED(hr)) {
        const std::string why = hr == E_BUS_UNREACHABLE ? SessionBusTrouble() : DescribeHresult(hr);
        throw RuntimeError(hr, "No running object of class " + name + ": " + why);
    }
    ComPtr<IDispatch> object = running.As<IDispatch>();
    if (!object)
        throw RuntimeError(E_NOINTERFACE, "The running object of class " + name + " cannot be called by name");
    return object;
}

} // namespace varnel
