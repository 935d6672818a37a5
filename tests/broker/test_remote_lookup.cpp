// Finding registered objects: across processes the newest registration wins, a proxy
// stays bound to the object it found, and this process's own objects come back directly;
// a lookup and the calls after it send nothing that could be spared.

#include "peer_process.h"
#include "remote_calls.h"
#include "objects/echo_object.h"

#include "broker/late_bound.h"
#include "remoting/get_object.h"
#include "remoting/running_object_table.h"
#include "runtime/runtime_error.h"
#include "support/bus_monitor.h"
#include "support/wait_until.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <algorithm>

namespace varnel::test {
namespace {

// These tests decide which object a lookup by class must return when several are registered. The
// remote ones start ImageServer processes, publish grids filled with a tag, and recognise the
// object found by reading its tag back. The LocalRegistration ones register objects of this
// process and compare pointers instead. Tests that register locally also revoke their cookies,
// because the process's table outlasts a single test and NothingRegisteredIsUnavailable needs it
// empty.
constexpr const char* kClsid = ImageServer::kClsid;

// The value in the top-left cell of the object's grid: each test object is tagged there.
int32_t TagOf(IDispatch* object)
{
    // -1 stands for a failed read, another type or a missing array. The published tags are all
    // positive, so it cannot be mistaken for one.
    Variant value;
    if (FAILED(GetByName(object, u"ImageData", &value)) || value.vt != (VT_ARRAY | VT_I4) || !value.parray)
        return -1;
    return static_cast<const int32_t*>(value.parray->pvData)[0];
}

// Makes a fresh lookup each time, so it follows the current registrations, unlike a proxy that was
// kept. A failed lookup gives -1 as well.
int32_t TagOfNewest()
{
    HRESULT hr = E_FAIL;
    const ComPtr<IDispatch> object = LookUp(kClsid, &hr);
    return SUCCEEDED(hr) && object ? TagOf(object.get()) : -1;
}

TEST(RemoteLookup, FindsAnotherProcesssObjectAndReadsItsGrid)
{
    ImageServer server;
    ASSERT_TRUE(server.started());
    ASSERT_EQ(server.Publish(5), 1u);

    HRESULT hr = E_FAIL;
    const ComPtr<IDispatch> object = LookUp(kClsid, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(object);
    Variant grid;
    // Spelled in lower case on purpose: member names are found whatever their case.
    ASSERT_EQ(GetByName(object.get(), u"imagedata", &grid), S_OK);
    const ArrayShape shape = ShapeOf(grid);
    EXPECT_EQ(shape.elementType, VT_I4);
    // Each pair is a lower bound and a count, so this is a 2 x 2 grid starting at 0 in both
    // dimensions.
    EXPECT_EQ(shape.bounds, (std::vector<std::pair<int32_t, uint32_t>>{{0, 2}, {0, 2}}));
    EXPECT_EQ(TagOf(object.get()), 5);
}

TEST(RemoteLookup, ByProgrammaticIdentifierWithLateBoundCalls)
{
    ImageServer server;
    ASSERT_TRUE(server.started());
    server.Publish(6);

    // The server registered its classes in the data folder this test shares with it.
    const ComPtr<IDispatch> object = GetObject(u"Varnel.MyImage");
    ASSERT_TRUE(object);
    const Variant grid = GetProperty(*object, u"imagedata");
    // Four cells of four bytes, lowest byte first: 6 is 6, 0, 0, 0.
    EXPECT_EQ(ShapeOf(grid).data, std::vector<uint8_t>({6, 0, 0, 0, 6, 0, 0, 0, 6, 0, 0, 0, 6, 0, 0, 0}));
    // The new value replaces the whole array, so the 2 x 2 grid becomes a single cell. Its -1
    // reads back as four 0xFF bytes.
    PutProperty(*object, u"IMAGEDATA", Int32Grid(1, 1, [](uint32_t, uint32_t) { return -1; }));
    EXPECT_EQ(ShapeOf(GetProperty(*object, u"ImageData")).data, std::vector<uint8_t>({0xFF, 0xFF, 0xFF, 0xFF}));
    // PutProperty reports a failure by throwing, where GetByName returns an HRESULT. The server's
    // error code must survive the way back into the exception.
    try {
        PutProperty(*object, u"ImageData", Variant::Int32(3));
        ADD_FAILURE() << "a single number was accepted";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), DISP_E_TYPEMISMATCH);
    }
}

// Plugin's Get Data: a lookup by class and two reads by name cost three calls, the lookup
// going to the class's name (no question for its owner first) and shipping the DISPIDs.
TEST(RemoteLookup, ALookupAndTwoReadsByNameSendThreeCalls)
{
    ImageServer server;
    ASSERT_TRUE(server.started());
    server.Publish(5);
    const BusMonitor monitor(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString());

    const ComPtr<IDispatch> object = GetObject(u"Varnel.MyImage");
    ASSERT_TRUE(object);
    EXPECT_TRUE(VariantIsArray(GetProperty(*object, u"imagedata")));
    EXPECT_EQ(ShapeOf(GetProperty(*object, u"imagedata")).data[0], 5);
    ASSERT_TRUE(WaitUntil([&] { return BrokerCallsSeen(monitor).size() >= 3; }));
    EXPECT_EQ(BrokerCallsSeen(monitor), (std::vector<std::string>{"LookupWithIds", "Invoke", "Invoke"}));
    const std::vector<SeenCall> calls = monitor.Calls(QDBusConnection::sessionBus().baseService().toStdString());
    const auto lookup = std::find_if(calls.begin(), calls.end(), [](const SeenCall& call) {
        return call.member == "LookupWithIds";
    });
    ASSERT_NE(lookup, calls.end());
    EXPECT_EQ(lookup->destination, "org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C");
}

TEST(RemoteLookup, NothingRegisteredIsUnavailable)
{
    // Starts as success, so the check shows that LookUp itself reported the failure.
    HRESULT hr = S_OK;
    EXPECT_FALSE(LookUp(kClsid, &hr));
    EXPECT_EQ(hr, MK_E_UNAVAILABLE);
}

TEST(RemoteLookup, TheNewestRegistrationWinsAcrossProcessesAndProxiesStayBound)
{
    ImageServer first;
    ImageServer second;
    ASSERT_TRUE(first.started() && second.started());

    first.Publish(1);
    EXPECT_EQ(TagOfNewest(), 1);
    second.Publish(2);
    EXPECT_EQ(TagOfNewest(), 2);
    // Bound while 2 is the newest. It has to be taken before the next Publish, after which a
    // lookup finds 3.
    const ComPtr<IDispatch> boundToTwo = LookUp(kClsid);

    first.Publish(3);
    EXPECT_EQ(TagOfNewest(), 3);
    EXPECT_EQ(TagOf(boundToTwo.get()), 2) << "a proxy keeps talking to the object it found";

    // Withdrawing the newest hands the name back to the process registered before it.
    first.Control("Unpublish", {2u});
    // The first process still has its object 1 registered, so it goes on answering for the class
    // and gives 1, although 2 was registered later. Only when its last object is withdrawn does
    // the lookup reach the second process.
    EXPECT_EQ(TagOfNewest(), 1);
    first.Control("Unpublish", {1u});
    EXPECT_EQ(TagOfNewest(), 2);
}

TEST(RemoteLookup, AServerThatQuitsHandsOverToTheOneBefore)
{
    ImageServer first;
    ASSERT_TRUE(first.started());
    first.Publish(1);
    {
        ImageServer second;
        ASSERT_TRUE(second.started());
        second.Publish(2);
        EXPECT_EQ(TagOfNewest(), 2);
        // A killed server has no chance to revoke its object. The bus drops the name of a
        // connection that has gone, and that is what lets the first server answer again.
        second.process().KillHard();
        ASSERT_TRUE(second.process().WaitForExit());
    }
    EXPECT_EQ(TagOfNewest(), 1);
}

// Registers objects in the test's own process, where a lookup has to return the object and not a
// proxy.
class LocalRegistration : public ::testing::Test {
protected:
    // Any object will do: the table keeps identities, whatever their class.
    static ComPtr<EchoObject> MakeImage() { return MakeObject<EchoObject>(); }
    // In OLE a weak registration does not keep the object alive, so the tests hold their own
    // reference until they revoke. The cookie starts at 0, which stands for no registration.
    uint32_t Register(IUnknown* object)
    {
        uint32_t cookie = 0;
        EXPECT_EQ(RegisterActiveObject(object, *GUID::Parse(kClsid), ACTIVEOBJECT_WEAK, &cookie), S_OK);
        return cookie;
    }
};

TEST_F(LocalRegistration, OwnObjectsComeBackDirectlyNewestFirst)
{
    const ComPtr<EchoObject> older = MakeImage();
    const ComPtr<EchoObject> newer = MakeImage();
    const uint32_t olderCookie = Register(older.get());
    const uint32_t newerCookie = Register(newer.get());
    EXPECT_NE(olderCookie, 0u);
    EXPECT_NE(newerCookie, 0u);
    EXPECT_NE(olderCookie, newerCookie);

    // The object itself, not a proxy: a call to ourselves over the bus would never return.
    EXPECT_EQ(LookUp(kClsid).get(), static_cast<IDispatch*>(newer.get()));
    // Revoking the newest uncovers the one before it, and revoking the last leaves nothing to
    // find.
    EXPECT_EQ(RevokeActiveObject(newerCookie, nullptr), S_OK);
    EXPECT_EQ(LookUp(kClsid).get(), static_cast<IDispatch*>(older.get()));
    EXPECT_EQ(RevokeActiveObject(olderCookie, nullptr), S_OK);
    EXPECT_FALSE(LookUp(kClsid));
}

TEST_F(LocalRegistration, AThisProcessRegistrationNewerThanAnotherProcesssWins)
{
    ImageServer server;
    ASSERT_TRUE(server.started());
    server.Publish(1);
    // Registered after the server's object, so the local one must win here. Once it is revoked,
    // the lookup goes over the bus again and finds tag 1.
    const ComPtr<EchoObject> mine = MakeImage();
    const uint32_t cookie = Register(mine.get());
    EXPECT_EQ(LookUp(kClsid).get(), static_cast<IDispatch*>(mine.get()));
    RevokeActiveObject(cookie, nullptr);
    EXPECT_EQ(TagOfNewest(), 1);
}

TEST_F(LocalRegistration, RevokingAnUnknownOrRevokedCookieIsHarmless)
{
    const ComPtr<EchoObject> image = MakeImage();
    const uint32_t cookie = Register(image.get());
    // 0 is no valid cookie, and the second value lies well beyond the one just handed out. Neither
    // may disturb the live registration, which the lookup after the loop confirms.
    for (const uint32_t unknown : {0u, cookie + 1000})
        EXPECT_EQ(RevokeActiveObject(unknown, nullptr), MK_E_UNAVAILABLE);
    EXPECT_EQ(LookUp(kClsid).get(), static_cast<IDispatch*>(image.get()));
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    // A cookie is good for one revocation, so the second attempt is refused like an unknown one.
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), MK_E_UNAVAILABLE);
}

} // namespace
} // namespace varnel::test
