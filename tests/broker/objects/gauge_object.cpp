/*
 * Implements a test object that is called through a dispatcher built from a type library written
 * as JSON text. The library gives each member a vtable slot number, and the table from Slots maps
 * that number to a call on IGauge. Each accessor or method reached this way adds a line to calls,
 * so a test can compare the order and the arguments.
 */
#include "gauge_object.h"

#include <QByteArray>

namespace varnel::test {
namespace {

// The slot numbers here must match those in IGauge::Slots. Counting starts after the seven methods
// of IUnknown and IDispatch, which take slots 0 to 6. Größe reaches get_Size through slot 11, so
// the two names need not agree.
const char* const kGaugeLibrary = R"({
  "name": "Gauges", "guid": "{11111111-2222-3333-4444-555555555555}", "version": "1.0",
  "locale": 0, "platform": "win32", "flags": [],
  "imports": [{"file": "stdole2.tlb", "guid": "{00020430-0000-0000-C000-000000000046}",
               "version": "2.0", "types": ["IDispatch"]}],
  "types": [
    {"name": "_Gauge", "kind": "interface", "guid": "{11111111-2222-3333-4444-000000000001}",
     "version": "1.0", "flags": ["dual"], "base": "IDispatch",
     "members": [
       {"name": "Level", "dispid": "0x68030000", "invoke": "propget", "vtableSlot": 7,
        "parameters": [{"type": "VARIANT*", "flags": ["out", "retval"]}]},
       {"name": "Level", "dispid": "0x68030000", "invoke": "propput", "vtableSlot": 8,
        "parameters": [{"type": "VARIANT*", "flags": ["in", "out"]}]},
       {"name": "Reset", "dispid": "0x60030001", "invoke": "method", "vtableSlot": 9, "parameters": []},
       {"name": "MoveBy", "dispid": 2, "invoke": "method", "vtableSlot": 10,
        "parameters": [{"type": "VARIANT*", "flags": ["in"]}, {"type": "VARIANT*", "flags": ["in"]}]},
       {"name": "Größe", "dispid": 3, "invoke": "propget", "vtableSlot": 11,
        "parameters": [{"type": "VARIANT*", "flags": ["out", "retval"]}]}]}
  ]
})";

const Dispatcher<IGauge>& GaugeDispatch()
{
    static const Dispatcher<IGauge> dispatcher(GaugeTypeInfo(), IGauge::Slots());
    return dispatcher;
}

// Only a plain VT_I4 is shown as a number: 5 gives "5", while any other type, VT_I4 by reference
// included, gives "?".
std::string Describe(const VARIANT* value) { return value->vt == VT_I4 ? std::to_string(value->lVal) : "?"; }

} // namespace

const std::vector<DispatchSlot<IGauge>>& IGauge::Slots()
{
    // The entries index their arguments without checking the count, so slot 8 must be given at
    // least one and slot 10 at least two, with x before y.
    static const std::vector<DispatchSlot<IGauge>> table{
        {7, [](IGauge& o, std::span<VARIANT* const>, VARIANT* result) { return o.get_Level(result); }},
        {8, [](IGauge& o, std::span<VARIANT* const> arguments, VARIANT*) { return o.put_Level(arguments[0]); }},
        {9, [](IGauge& o, std::span<VARIANT* const>, VARIANT*) { return o.Reset(); }},
        {10, [](IGauge& o, std::span<VARIANT* const> a, VARIANT*) { return o.MoveBy(a[0], a[1]); }},
        {11, [](IGauge& o, std::span<VARIANT* const>, VARIANT* result) { return o.get_Size(result); }},
    };
    return table;
}

ComPtr<ITypeInfo> GaugeTypeInfo()
{
    // The library is parsed on the first call and kept for later ones. The result is dereferenced
    // unchecked, so an edit to the JSON text must leave it loadable.
    static const auto library = std::make_shared<const TypeLibraryData>(*LoadTypeLibrary(kGaugeLibrary));
    return CreateTypeInfo(library, 0);
}

HRESULT Gauge::QueryInterface(const IID& iid, void** object)
{
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch)
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDispatch*>(this);
    return S_OK;
}

const Dispatcher<IGauge>& Gauge::Dispatch() const { return GaugeDispatch(); }

HRESULT Gauge::get_Level(VARIANT* value)
{
    calls.push_back("get_Level");
    // VariantCopy first clears its destination, so an uninitialised output must be made empty
    // before the copy. Anything the output already held is not freed.
    VariantInit(value);
    return VariantCopy(value, &level);
}

HRESULT Gauge::put_Level(VARIANT* value)
{
    // Recorded before the copy, so the call shows up in calls even if the copy fails.
    calls.push_back("put_Level " + Describe(value));
    return VariantCopy(&level, value);
}

HRESULT Gauge::Reset()
{
    calls.push_back("Reset");
    return S_OK;
}

HRESULT Gauge::MoveBy(VARIANT* x, VARIANT* y)
{
    calls.push_back("MoveBy " + Describe(x) + " " + Describe(y));
    return S_OK;
}

HRESULT Gauge::get_Size(VARIANT* value)
{
    calls.push_back("get_Size");
    *value = Variant::Int32(12).Detach();
    return S_OK;
}

} // namespace varnel::test
