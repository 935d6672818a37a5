/*
 * Tests calls by name on an object, and finding that object through its ProgID. GetProperty and
 * PutProperty look a name up and invoke it, and a failure at either step comes out as a
 * RuntimeError with the HRESULT as its number. GetObject goes from ProgID to class and from class
 * to the registered running object, and each step fails with a code of its own. A gauge that logs
 * its calls shows what arrived, and a stub that fails each Invoke supplies the errors.
 */
#include "objects/gauge_object.h"

#include "support/temporary_data_home.h"

#include "broker/class_registry.h"
#include "broker/late_bound.h"
#include "remoting/get_object.h"
#include "remoting/running_object_table.h"
#include "runtime/runtime_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace varnel::test {
namespace {

// Finds every name and fails every call with one result, as a proxy whose server went
// away does.
class FailingObject final : public RefCounted<IDispatch> {
public:
    explicit FailingObject(HRESULT failure) : failure_(failure) {}

    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    HRESULT GetTypeInfoCount(uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const char16_t* const*, uint32_t, LCID, DISPID* ids) override
    {
        // Writes the first id only, which is enough for a lookup of a single name.
        ids[0] = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID, const IID&, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override
    {
        return failure_;
    }

private:
    HRESULT failure_;
};

RuntimeError ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const RuntimeError& error) {
        return error;
    }
    // Number 0 matches none of the failures expected below, so an action that throws nothing fails
    // the comparison. Exceptions of other types pass through to the test framework.
    return RuntimeError(0, "no error");
}

// Parsed once at start-up and dereferenced unchecked, so the text must remain a well-formed GUID.
const CLSID kGaugeClass = *GUID::Parse("{11111111-2222-3333-4444-000000000003}");

TEST(LateBoundTest, GetAndPutByNameIgnoringCase)
{
    const auto gauge = MakeObject<Gauge>();

    PutProperty(*gauge, u"LEVEL", Variant::Int32(6));
    const Variant level = GetProperty(*gauge, u"level");

    EXPECT_EQ(level.vt, VT_I4);
    EXPECT_EQ(level.lVal, 6);
    // The log holds the object's own spelling, so both the upper and the lower case name reached
    // the same property.
    EXPECT_EQ(gauge->calls, (std::vector<std::string>{"put_Level 6", "get_Level"}));
}

TEST(LateBoundTest, UnknownNameSaysWhichName)
{
    const auto gauge = MakeObject<Gauge>();
    const RuntimeError error = ErrorOf([&] { GetProperty(*gauge, u"Colour"); });
    EXPECT_EQ(error.number(), DISP_E_UNKNOWNNAME);
    EXPECT_NE(std::string(error.what()).find("Colour"), std::string::npos) << error.what();
}

TEST(LateBoundTest, FailedCallIsAnAutomationErrorWithTheObjectsResult)
{
    const std::vector<std::pair<HRESULT, std::string>> cases{
        {RPC_E_DISCONNECTED, "Automation error: The object invoked has disconnected from its clients"},
        {DISP_E_TYPEMISMATCH, "Automation error: Type mismatch"},
        {RPC_E_TIMEOUT, "Automation error: The call timed out"},
    };
    for (const auto& [failure, description] : cases) {
        const auto object = MakeObject<FailingObject>(failure);
        // Reading and writing must report alike, so both errors go through the same three checks:
        // the number, the description and the member's name.
        for (const RuntimeError& error : {ErrorOf([&] { GetProperty(*object, u"imagedata"); }),
                                          ErrorOf([&] { PutProperty(*object, u"imagedata", Variant()); })}) {
            EXPECT_EQ(error.number(), failure);
            EXPECT_NE(std::string(error.what()).find(description), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("imagedata"), std::string::npos) << error.what();
        }
    }
}

TEST(GetObjectTest, UnmappedIdentifierIsAClearError)
{
    TemporaryDataHome empty;
    const RuntimeError error = ErrorOf([] { GetObject(u"Gauges.Gauge"); });
    // Nothing has been registered in this data home, so the search stops at the ProgID. A known
    // class without an object gives MK_E_UNAVAILABLE instead, as the next test shows.
    EXPECT_EQ(error.number(), CO_E_CLASSSTRING);
    EXPECT_NE(std::string(error.what()).find("Gauges.Gauge"), std::string::npos) << error.what();
}

TEST(GetObjectTest, MappedClassWithoutARunningObjectIsAClearError)
{
    TemporaryDataHome registry;
    ASSERT_EQ(RegisterProgID(u"Gauges.Gauge", kGaugeClass), S_OK);
    const RuntimeError error = ErrorOf([] { GetObject(u"Gauges.Gauge"); });
    EXPECT_EQ(error.number(), MK_E_UNAVAILABLE);
    EXPECT_NE(std::string(error.what()).find("No running object"), std::string::npos) << error.what();
}

TEST(GetObjectTest, FindsTheRegisteredObjectForCallsByName)
{
    TemporaryDataHome registry;
    ASSERT_EQ(RegisterProgID(u"Gauges.Gauge", kGaugeClass), S_OK);
    const auto gauge = MakeObject<Gauge>();
    uint32_t cookie = 0;
    // A weak registration does not keep the object alive, so gauge has to hold it until the
    // registration is revoked.
    ASSERT_EQ(RegisterActiveObject(gauge.get(), kGaugeClass, ACTIVEOBJECT_WEAK, &cookie), S_OK);

    const ComPtr<IDispatch> found = GetObject(u"gauges.gauge");
    PutProperty(*found, u"Level", Variant::Int32(3));
    // Read through the original pointer, which proves that the object found is the registered one
    // and not another of its class.
    EXPECT_EQ(gauge->level.lVal, 3);

    RevokeActiveObject(cookie, nullptr);
    // The ProgID is still mapped after the revoke, so the failure is the missing object and not
    // CO_E_CLASSSTRING.
    EXPECT_EQ(ErrorOf([] { GetObject(u"Gauges.Gauge"); }).number(), MK_E_UNAVAILABLE);
}

} // namespace
} // namespace varnel::test
