// The running-object table's list of this process's entries: newest first, one class at a
// time, with the descriptions their registrants set, and each entry leads back to its object.
#include "objects/gauge_object.h"

#include "support/temporary_data_home.h"

#include "broker/class_registry.h"
#include "remoting/running_object_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace varnel::test {
namespace {

// The two identifiers differ in their last digit alone, so a listing that compared just part of
// them would mix the classes.
const CLSID kListedClass = *GUID::Parse("{11111111-2222-3333-4444-000000000010}");
const CLSID kOtherClass = *GUID::Parse("{11111111-2222-3333-4444-000000000011}");

// Register remembers the cookies and TearDown revokes them, so entries from one test do not turn
// up in the next one's list, which may run in the same process.
class RunningList : public ::testing::Test {
protected:
    uint32_t Register(IUnknown* object, const CLSID& clsid)
    {
        uint32_t cookie = 0;
        EXPECT_EQ(RegisterActiveObject(object, clsid, ACTIVEOBJECT_WEAK, &cookie), S_OK);
        cookies_.push_back(cookie);
        return cookie;
    }
    void TearDown() override
    {
        // Some tests have revoked a cookie themselves by now, so the result of this second attempt
        // is ignored.
        for (const uint32_t cookie : cookies_)
            RevokeActiveObject(cookie, nullptr);
    }

    // Returns a copy of the list as it stands at the call; later revocations do not alter it,
    // which AnEntryLeadsToItsObjectUntilItIsRevoked relies on.
    static std::vector<RunningObjectInfo> Listed(const CLSID& clsid)
    {
        std::vector<RunningObjectInfo> entries;
        EXPECT_EQ(GetActiveObjects(clsid, &entries), S_OK);
        return entries;
    }

    TemporaryDataHome registry_;
    std::vector<uint32_t> cookies_;
};

TEST_F(RunningList, NewestFirstWithDescriptionsOfOneClassOnly)
{
    ASSERT_EQ(RegisterProgID(u"Gauges.Listed", kListedClass), S_OK);
    const auto first = MakeObject<Gauge>();
    const auto other = MakeObject<Gauge>();
    const auto second = MakeObject<Gauge>();
    const uint32_t firstCookie = Register(first.get(), kListedClass);
    // Registered between the two listed ones, so the filter has to skip an entry in the middle and
    // not just at one end.
    Register(other.get(), kOtherClass);
    const uint32_t secondCookie = Register(second.get(), kListedClass);
    ASSERT_EQ(SetActiveObjectDescription(firstCookie, "first, 2 x 2 pixels"), S_OK);
    ASSERT_EQ(SetActiveObjectDescription(secondCookie, "second"), S_OK);
    // A second description replaces the first and is not added to it; the entry also keeps its
    // place and cookie.
    ASSERT_EQ(SetActiveObjectDescription(secondCookie, "second, described again"), S_OK);

    const std::vector<RunningObjectInfo> entries = Listed(kListedClass);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].cookie, secondCookie);
    EXPECT_EQ(entries[0].description, "second, described again");
    EXPECT_EQ(entries[1].cookie, firstCookie);
    EXPECT_EQ(entries[1].description, "first, 2 x 2 pixels");
    // Strictly later, so two registrations made directly after one another must still get
    // different times.
    EXPECT_GT(entries[0].registeredAt, entries[1].registeredAt);
    for (const RunningObjectInfo& entry : entries) {
        SCOPED_TRACE(entry.description);
        EXPECT_EQ(entry.clsid, kListedClass);
        EXPECT_EQ(entry.progId, "Gauges.Listed");
        EXPECT_EQ(entry.processId, static_cast<uint32_t>(getpid()));
    }
    // A class this process never named by an identifier is listed without one.
    const std::vector<RunningObjectInfo> others = Listed(kOtherClass);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].progId, "");
    EXPECT_EQ(others[0].description, "");
}

TEST_F(RunningList, AnEntryLeadsToItsObjectUntilItIsRevoked)
{
    const auto older = MakeObject<Gauge>();
    const auto newer = MakeObject<Gauge>();
    const uint32_t olderCookie = Register(older.get(), kListedClass);
    Register(newer.get(), kListedClass);
    const std::vector<RunningObjectInfo> entries = Listed(kListedClass);
    ASSERT_EQ(entries.size(), 2u);

    ComPtr<IUnknown> found;
    ASSERT_EQ(GetActiveObjectOf(entries[1], found.put()), S_OK);
    // A COM object can have several IUnknown bases with different addresses. Going through IGauge
    // says which one is meant, so that the pointers can be compared.
    EXPECT_EQ(found.get(), static_cast<IUnknown*>(static_cast<IGauge*>(older.get())));

    ASSERT_EQ(RevokeActiveObject(olderCookie, nullptr), S_OK);
    EXPECT_EQ(Listed(kListedClass).size(), 1u);
    ComPtr<IUnknown> gone;
    // entries is the copy made before the revocation. Index 1, the older object since the newest
    // comes first, now describes a registration that is gone, and using it must fail although the
    // object itself is still alive.
    EXPECT_EQ(GetActiveObjectOf(entries[1], gone.put()), MK_E_UNAVAILABLE);
    EXPECT_FALSE(gone);
}

TEST_F(RunningList, ADescriptionNeedsALiveRegistration)
{
    const auto gauge = MakeObject<Gauge>();
    const uint32_t cookie = Register(gauge.get(), kListedClass);
    ASSERT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    // Three kinds of dead cookie: zero, one that was valid until just now, and one beyond the
    // value just handed out.
    for (const uint32_t unknown : {0u, cookie, cookie + 1000})
        EXPECT_EQ(SetActiveObjectDescription(unknown, "nobody"), MK_E_UNAVAILABLE) << unknown;
}

} // namespace
} // namespace varnel::test
