/*
 * Drives MyImage through its direct methods, IDispatch, its connection point and the
 * running-object table. The fixture replaces the process's pending-events processor and connects
 * an event handler, and both append to one list, so a test can compare the exact sequence of
 * yields and events. Whether a new object enters the running-object table depends on the registry:
 * tests that need it there call RegisterSelf before MyImage::Create, and the rest work with an
 * object that may be unregistered. Grids come from SampleGrid, whose cell values show their own
 * coordinates.
 */
#include "host/my_image.h"
#include "host/self_registration.h"
#include "host/varnel_types.h"

#include "support/case_name.h"
#include "support/temporary_data_home.h"

#include "broker/event_loop_hooks.h"
#include "broker/event_reference.h"
#include "remoting/running_object_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace varnel::test {
namespace {

constexpr DISPID kImageData = 0x68030000;

// Each bound is an element count followed by a lower bound, so {{3, 0}, {2, 0}} is 3 by 2 from
// index 0. The callers hand the new array to a Variant, which adopts it.
SAFEARRAY* Array(VARTYPE type, std::vector<SAFEARRAYBOUND> bounds)
{
    return SafeArrayCreate(type, static_cast<uint32_t>(bounds.size()), bounds.data());
}

// A 3 x 2 grid whose value (x, y) is 10 * x + y.
Variant SampleGrid()
{
    // Allocate takes upper bounds, not counts: (2, 1) gives x from 0 to 2 and y from 0 to 1, six
    // cells, the last of which is 21.
    PixelGrid grid = PixelGrid::Allocate(2, 1);
    for (int32_t y = 0; y <= 1; ++y)
        for (int32_t x = 0; x <= 2; ++x)
            grid.Set(x, y, 10 * x + y);
    return grid.ToVariant();
}

// A failed get is recorded without stopping the test, and the variant is returned as the call left
// it.
Variant Read(MyImage& image)
{
    Variant value;
    EXPECT_EQ(image.get_ImageData(&value), S_OK);
    return value;
}

// Release returns the count that remains, so the pair reports the current count and leaves it
// unchanged.
uint32_t ReferenceCount(MyImage& object)
{
    RefCount::AddRef(&object);
    return RefCount::Release(&object);
}

// The object's identity, asked for: MyImage reaches IUnknown through two bases.
template <typename T>
IUnknown* IdentityOf(T* object)
{
    // The reference taken here is dropped on return, so the result is a borrowed pointer: good for
    // comparing, or for use while the caller keeps the object alive.
    ComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, identity.put_void());
    return identity.get();
}

// The object newest in the running-object table under MyImage's class, or null.
IUnknown* NewestRegistered()
{
    ComPtr<IUnknown> found;
    // With no entry for the class the lookup fails, which the tests see as null. Otherwise the
    // reference in found ends with this call, and the pointer returned is meant for comparison.
    if (GetActiveObject(CLSID_MyImage, nullptr, found.put()) != S_OK)
        return nullptr;
    return IdentityOf(found.get());
}

// Each test has a registry of its own; the yields and events it sees are recorded in order.
class MyImageTest : public ::testing::Test {
protected:
    // The new processor is installed while previousProcessor_ is initialised. That member is
    // declared last, so happenings already exists when a yield could first reach the lambda.
    MyImageTest()
        : previousProcessor_(SetPendingEventsProcessor([this] { happenings.push_back("yield"); }))
    {
        // The handler belongs to the EventReference and not to one object, so it is set once here
        // and follows whichever image is assigned later.
        events.OnEvent(MyImage::kImageHasChanged, [this] { happenings.push_back("ImageHasChanged"); });
    }
    // Runs before the members are destroyed, so the lambda that captures this is out of the
    // processor before happenings goes.
    ~MyImageTest() override { SetPendingEventsProcessor(previousProcessor_); }

    // A new object, with the fixture's handler connected to it (and cut from the last).
    ComPtr<MyImage> NewObservedImage()
    {
        ComPtr<MyImage> image = MyImage::Create();
        // The assignment also takes a reference: an observed image lives until events is given
        // another object or null, even after the test's own pointer is gone.
        events = image;
        return image;
    }

    // Declared first and so destroyed last, after events has let go of its object.
    TemporaryDataHome registry;
    std::vector<std::string> happenings;
    EventReference<MyImage> events;

private:
    std::function<void()> previousProcessor_;
};

TEST_F(MyImageTest, ReadBeforeAnyWriteIsANullArrayOfInt32)
{
    const auto image = MyImage::Create();
    const Variant value = Read(*image);
    // Before a write the type is already that of a picture; what is absent is the array, so
    // readers have to check parray as well as vt.
    EXPECT_EQ(value.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(value.parray, nullptr);
}

TEST_F(MyImageTest, WriteStoresACopyThenYieldsOnceThenRaisesTheEventBeforeReturning)
{
    const auto image = NewObservedImage();
    Variant written = SampleGrid();

    ASSERT_EQ(image->put_ImageData(&written), S_OK);
    // Comparing the whole list proves one yield, one event, their order, and that both came before
    // put_ImageData returned.
    EXPECT_EQ(happenings, (std::vector<std::string>{"yield", "ImageHasChanged"}));

    // The caller keeps its own array; the object's is separate.
    static_cast<int32_t*>(written.parray->pvData)[0] = -5;
    Variant read = Read(*image);
    ASSERT_EQ(read.vt, VT_ARRAY | VT_I4);
    const PixelGrid stored = PixelGrid::FromVariant(read);
    EXPECT_EQ(stored.At(0, 0), 0);
    EXPECT_EQ(stored.At(2, 1), 21);
    // Dimensions are numbered from 1: the first is x with upper bound 2, the second y with upper
    // bound 1.
    EXPECT_EQ(stored.UpperBound(1), 2);
    EXPECT_EQ(stored.UpperBound(2), 1);

    // Each read is a copy of its own: changing one leaves the stored grid.
    EXPECT_NE(read.parray->pvData, written.parray->pvData);
    // Element 5 is the last of the six, cell (2, 1), so the fresh read below would give 99 instead
    // of 21 if reads shared storage.
    static_cast<int32_t*>(read.parray->pvData)[5] = 99;
    EXPECT_EQ(PixelGrid::FromVariant(Read(*image)).At(2, 1), 21);
}

struct AcceptedCase {
    const char* name;
    std::function<Variant()> make; // made fresh for each use
    bool byReference;              // passed as a VT_BYREF | VT_VARIANT to the value
};

class AcceptedWriteTest : public MyImageTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedWriteTest, IsStoredAndRaisesTheEvent)
{
    const auto image = NewObservedImage();
    Variant value = GetParam().make();
    // A plain VARIANT that points at value without owning it; value has to stay alive through the
    // call, and there is nothing to clear afterwards.
    VARIANT reference{};
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &value;

    ASSERT_EQ(image->put_ImageData(GetParam().byReference ? &reference : &value), S_OK);

    EXPECT_EQ(happenings, (std::vector<std::string>{"yield", "ImageHasChanged"}));
    const Variant stored = Read(*image);
    // Counts are compared because the cases differ in shape: six elements for the sample grid,
    // seven for the one-dimensional array.
    EXPECT_EQ(SafeArrayElementCount(stored.parray), SafeArrayElementCount(value.parray));
    EXPECT_NE(stored.parray, value.parray);
    EXPECT_EQ(value.vt, VT_ARRAY | VT_I4); // left as the caller gave it
}

INSTANTIATE_TEST_SUITE_P(
    Values, AcceptedWriteTest,
    ::testing::Values(AcceptedCase{"TwoDimensions", SampleGrid, false},
                      AcceptedCase{"OneDimension", [] { return Variant::AdoptArray(VT_I4, Array(VT_I4, {{7, 0}})); },
                                   false},
                      AcceptedCase{"ThroughAReference", SampleGrid, true}),
    RowName{});

struct RefusedCase {
    const char* name;
    std::function<Variant()> make;
};

class RefusedWriteTest : public MyImageTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWriteTest, IsTypeMismatchAndChangesNothing)
{
    // A first, accepted write gives the refused one something to damage. Its yield and event are
    // cleared so that the list shows the second write alone.
    const auto image = NewObservedImage();
    Variant grid = SampleGrid();
    ASSERT_EQ(image->put_ImageData(&grid), S_OK);
    happenings.clear();

    Variant value = GetParam().make();
    EXPECT_EQ(image->put_ImageData(&value), DISP_E_TYPEMISMATCH);

    EXPECT_TRUE(happenings.empty()); // no yield, no event
    EXPECT_EQ(PixelGrid::FromVariant(Read(*image)).At(2, 1), 21);
}

// The last case has the right type but no array. It is what a read returns before any write, so an
// unwritten picture cannot be written back.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedWriteTest,
    ::testing::Values(RefusedCase{"ArrayOfInt16",
                                  [] { return Variant::AdoptArray(VT_I2, Array(VT_I2, {{3, 0}, {2, 0}})); }},
                      RefusedCase{"SingleNumber", [] { return Variant::Int32(255); }},
                      RefusedCase{"Empty", [] { return Variant(); }},
                      RefusedCase{"ArrayOfDoubles", [] { return Variant::AdoptArray(VT_R8, Array(VT_R8, {{3, 0}})); }},
                      RefusedCase{"NullArrayOfInt32", [] { return Variant::AdoptArray(VT_I4, nullptr); }}),
    RowName{});

TEST_F(MyImageTest, DispatchReachesTheSlotsByNameInAnyCase)
{
    const auto image = NewObservedImage();
    for (const char16_t* name : {u"imagedata", u"IMAGEDATA", u"ImageData"}) {
        const char16_t* names[] = {name};
        DISPID id = 0;
        EXPECT_EQ(image->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, &id), S_OK);
        EXPECT_EQ(id, kImageData);
    }

    Variant grid = SampleGrid();
    // In a property put through Invoke the new value is passed as an argument named
    // DISPID_PROPERTYPUT, hence one argument of which one is named. The grid goes in by value
    // although the library declares a VARIANT by reference.
    DISPID namedPut = DISPID_PROPERTYPUT;
    DISPPARAMS put{&grid, &namedPut, 1, 1};
    ASSERT_EQ(image->Invoke(kImageData, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr,
                            nullptr),
              S_OK);
    EXPECT_EQ(happenings, (std::vector<std::string>{"yield", "ImageHasChanged"}));

    // The refusal comes back as Invoke's own result, the same code as from the direct call.
    Variant wrong = Variant::Int16(3);
    DISPPARAMS putWrong{&wrong, &namedPut, 1, 1};
    EXPECT_EQ(image->Invoke(kImageData, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYPUT, &putWrong, nullptr, nullptr,
                            nullptr),
              DISP_E_TYPEMISMATCH);

    DISPPARAMS none;
    Variant read;
    // Late-bound callers often set both flags, because their syntax does not tell a property read
    // from a method call. The 11 read at (1, 1) also shows that the refused put left the grid
    // alone.
    ASSERT_EQ(image->Invoke(kImageData, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none,
                            &read, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(PixelGrid::FromVariant(read).At(1, 1), 11);
}

TEST_F(MyImageTest, AnswersForItsInterfacesWithOneIdentity)
{
    const auto image = MyImage::Create();
    // COM identifies an object by the pointer it gives for IUnknown. Pointers to its other
    // interfaces may differ, so each one is asked for IUnknown before comparing.
    IUnknown* identity = IdentityOf(image.get());
    for (const IID& iid : {IID_IDispatch, IID_IMyImage, IID_IConnectionPointContainer}) {
        ComPtr<IUnknown> asked;
        ASSERT_EQ(image->QueryInterface(iid, asked.put_void()), S_OK);
        EXPECT_EQ(IdentityOf(asked.get()), identity);
    }
    ComPtr<IUnknown> none;
    // The event interface is one the object calls, not one it implements, so it is refused here
    // and offered through the connection point instead.
    EXPECT_EQ(image->QueryInterface(DIID_MyImage, none.put_void()), E_NOINTERFACE);

    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(image->FindConnectionPoint(IID_IMyImage, point.put()), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(image->FindConnectionPoint(DIID_MyImage, point.put()), S_OK);
    IID source{};
    point->GetConnectionInterface(&source);
    EXPECT_EQ(source, DIID_MyImage);
}

TEST_F(MyImageTest, ReferencesBalanceThroughEventsAndRegistration)
{
    // Without this the object would not enter the running-object table, and the counts below would
    // say nothing about registration.
    ASSERT_EQ(RegisterSelf(), S_OK);
    ComPtr<MyImage> image = MyImage::Create();
    MyImage* raw = image.get();
    EXPECT_EQ(ReferenceCount(*raw), 1u); // the weak registration holds none

    events = image;
    EXPECT_EQ(ReferenceCount(*raw), 2u);
    Variant grid = SampleGrid();
    raw->put_ImageData(&grid);
    Read(*raw);
    // The count is 2 before the put and 2 after this call, so the write, the event, the read and
    // the unpublishing each give back what they take.
    raw->Unpublish();
    EXPECT_EQ(ReferenceCount(*raw), 2u);

    events = nullptr;
    EXPECT_EQ(ReferenceCount(*raw), 1u);
    EXPECT_EQ(happenings, (std::vector<std::string>{"yield", "ImageHasChanged"}));
    // Detach hands over the last reference without releasing it, which lets the test see Release
    // return 0. After this raw points to a destroyed object.
    EXPECT_EQ(RefCount::Release(image.Detach()), 0u); // destroyed here
}

TEST_F(MyImageTest, UnmappableIdentifierLeavesItUnregisteredAndStillServing)
{
    // Another object of the class, registered by hand, must survive everything below.
    const auto bystander = MyImage::Create();
    uint32_t bystanderCookie = 0;
    ASSERT_EQ(RegisterActiveObject(IdentityOf(bystander.get()), CLSID_MyImage, ACTIVEOBJECT_WEAK,
                                   &bystanderCookie),
              S_OK);
    {
        // RegisterSelf is not called in this test, so the registry has no class for the ProgID.
        // Creation still succeeds, and the cookie stays 0.
        auto image = NewObservedImage();
        EXPECT_EQ(image->cookie(), 0u);
        EXPECT_EQ(NewestRegistered(), IdentityOf(bystander.get()));

        Variant grid = SampleGrid();
        EXPECT_EQ(image->put_ImageData(&grid), S_OK);
        EXPECT_EQ(happenings.back(), "ImageHasChanged");

        image->Unpublish(); // only disconnects
        EXPECT_EQ(image->cookie(), 0u);
        // events holds a reference too; dropping it makes the end of this block the last release.
        events = nullptr;
    } // destruction revokes cookie 0, which finds nothing
    EXPECT_EQ(NewestRegistered(), IdentityOf(bystander.get()));
    // The entry made by hand is withdrawn by hand, while bystander is still alive.
    RevokeActiveObject(bystanderCookie, nullptr);
}

TEST_F(MyImageTest, RegisteredObjectIsFoundUntilUnpublishAndTheSecondRevokeIsHarmless)
{
    ASSERT_EQ(RegisterSelf(), S_OK);
    auto first = MyImage::Create();
    const uint32_t cookie = first->cookie();
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(NewestRegistered(), IdentityOf(first.get()));

    first->Unpublish();
    // Unpublish leaves the cookie in place, so the destructor revokes the same number a second
    // time.
    EXPECT_EQ(first->cookie(), cookie);
    EXPECT_EQ(NewestRegistered(), nullptr);

    // Created between the two revocations of the first cookie: were that number handed out again,
    // the second revocation would remove this object's entry.
    auto second = MyImage::Create();
    EXPECT_NE(second->cookie(), cookie);
    first = nullptr; // revokes the first cookie again
    EXPECT_EQ(NewestRegistered(), IdentityOf(second.get()));
}

TEST_F(MyImageTest, SecondConstructionRegistersASecondObjectOfTheSameClass)
{
    ASSERT_EQ(RegisterSelf(), S_OK);
    auto older = MyImage::Create();
    auto newer = MyImage::Create();
    EXPECT_NE(older->cookie(), 0u);
    EXPECT_NE(newer->cookie(), 0u);
    EXPECT_NE(older->cookie(), newer->cookie());
    EXPECT_EQ(NewestRegistered(), IdentityOf(newer.get()));

    // A later registration hides an earlier one but does not replace it, so removing the newest
    // brings the older object back.
    newer = nullptr;
    EXPECT_EQ(NewestRegistered(), IdentityOf(older.get()));
    older = nullptr;
    EXPECT_EQ(NewestRegistered(), nullptr);
}

TEST_F(MyImageTest, EventsFollowTheObjectTheReferenceHolds)
{
    auto first = NewObservedImage();
    auto second = NewObservedImage(); // cuts the first
    Variant grid = SampleGrid();

    // The first object still yields, since that goes through the process-wide processor, but its
    // event no longer reaches the handler.
    first->put_ImageData(&grid);
    EXPECT_EQ(happenings, std::vector<std::string>{"yield"});
    second->put_ImageData(&grid);
    EXPECT_EQ(happenings, (std::vector<std::string>{"yield", "yield", "ImageHasChanged"}));
}

} // namespace
} // namespace varnel::test
