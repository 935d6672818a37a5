/*
 * Drives a connection point through connecting, raising and disconnecting, mostly with sinks that
 * change the connections while an event is being delivered. Counting sinks record events,
 * references and destruction in counters owned by the fixture, so results can be read after a sink
 * is gone. Raise is synchronous, which lets each test check its outcome on the next line. A sink
 * leaving during a raise is skipped, one joining waits for the next raise, and the point outlasts
 * its own release until delivery ends.
 */
#include "counting_sink.h"

#include "broker/connection_point.h"

#include <gtest/gtest.h>

#include <utility>

namespace varnel::test {
namespace {

class ConnectionPointTest : public ::testing::Test {
protected:
    // Connects a sink and returns its cookie. Zero is never a valid cookie, so it doubles as the
    // sign of failure.
    uint32_t Advise(const ComPtr<CountingSink>& sink)
    {
        uint32_t cookie = 0;
        EXPECT_EQ(point->Advise(sink.get(), &cookie), S_OK);
        return cookie;
    }

    // Declared before the point, which may still hold sinks that count into them.
    SinkCounts counts;
    SinkCounts otherCounts;
    ComPtr<ConnectionPoint> point = MakeObject<ConnectionPoint>(kTestEvents);
};

TEST_F(ConnectionPointTest, RaiseRunsEveryConnectedSinkInOrderBeforeItReturns)
{
    std::vector<int> order;
    auto first = CountingSink::Make(counts, kTestEvents, [&](DISPID) { order.push_back(1); });
    auto second = CountingSink::Make(counts, kTestEvents, [&](DISPID) { order.push_back(2); });
    const uint32_t a = Advise(first);
    const uint32_t b = Advise(second);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);

    point->Raise(7);

    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(counts.events, (std::vector<DISPID>{7, 7}));
}

TEST_F(ConnectionPointTest, AdviseHoldsOneReferenceAndUnadviseDropsIt)
{
    auto sink = CountingSink::Make(counts, kTestEvents);
    const uint32_t cookie = Advise(sink);
    // The reference the test got from Make is not in these counters, so the difference is what the
    // point holds. The difference is compared rather than AddRef alone, since connecting may take
    // and drop further references on the way.
    EXPECT_EQ(counts.addRefs - counts.releases, 1);

    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(counts.addRefs, counts.releases);
    // A cookie is good for one disconnect; using it again is an error and not a silent success.
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);

    point->Raise(1);
    EXPECT_TRUE(counts.events.empty());
}

TEST_F(ConnectionPointTest, DestroyingThePointReleasesItsSinks)
{
    // The sink is a temporary, so after this line the point holds the only reference and its
    // destruction must take the sink along.
    Advise(CountingSink::Make(counts, kTestEvents));
    EXPECT_EQ(counts.destroyed, 0);
    point.Reset();
    EXPECT_EQ(counts.constructed, 1);
    EXPECT_EQ(counts.destroyed, 1);
}

TEST_F(ConnectionPointTest, SinkWithoutTheSourceInterfaceIsRefusedAndNotKept)
{
    const IID other{0x5E1F0A11, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
    auto sink = CountingSink::Make(counts, other);
    // Starts non-zero so that the check below proves a refused connection clears the cookie.
    uint32_t cookie = 99;
    EXPECT_EQ(point->Advise(sink.get(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->ConnectionCount(), 0u);
    EXPECT_EQ(counts.addRefs, counts.releases);
}

TEST_F(ConnectionPointTest, SinkThatUnadvisesItselfDuringTheRaiseRunsOnceAndTheOthersStillRun)
{
    // Captured by reference and filled in after the sink is made, because the cookie only exists
    // once the sink is connected.
    uint32_t selfCookie = 0;
    auto leaving = CountingSink::Make(counts, kTestEvents, [&](DISPID) { point->Unadvise(selfCookie); });
    auto later = CountingSink::Make(otherCounts, kTestEvents);
    selfCookie = Advise(leaving);
    Advise(later);
    leaving.Reset(); // the point's reference is the last one now

    // The first raise reaches both sinks, and the leaving one cuts its last reference from inside
    // its own handler. The second reaches only the other, giving counts of 1 and 2.
    point->Raise(1);
    point->Raise(1);

    EXPECT_EQ(counts.events.size(), 1u);
    EXPECT_EQ(counts.destroyed, 1);
    EXPECT_EQ(otherCounts.events.size(), 2u);
}

TEST_F(ConnectionPointTest, SinkUnadvisedByAnEarlierOneDuringTheRaiseIsNotCalled)
{
    auto later = CountingSink::Make(otherCounts, kTestEvents);
    uint32_t laterCookie = 0;
    // Order matters: this sink must be connected before the one it removes, or the other would
    // already have run.
    auto first = CountingSink::Make(counts, kTestEvents, [&](DISPID) { point->Unadvise(laterCookie); });
    Advise(first);
    laterCookie = Advise(later);

    point->Raise(1);

    EXPECT_EQ(counts.events.size(), 1u);
    EXPECT_TRUE(otherCounts.events.empty());
}

TEST_F(ConnectionPointTest, SinkAdvisedDuringTheRaiseWaitsForTheNext)
{
    auto joiner = CountingSink::Make(otherCounts, kTestEvents);
    bool joined = false;
    // The exchange lets only the first event connect the joiner. Without it the second raise would
    // connect it once more.
    auto first = CountingSink::Make(counts, kTestEvents, [&](DISPID) {
        if (!std::exchange(joined, true))
            Advise(joiner);
    });
    Advise(first);

    point->Raise(1);
    EXPECT_TRUE(otherCounts.events.empty());
    point->Raise(1);
    EXPECT_EQ(otherCounts.events.size(), 1u);
}

TEST_F(ConnectionPointTest, SinkThatDropsTheLastReferenceToThePointDuringTheRaiseIsSafe)
{
    auto dropping = CountingSink::Make(counts, kTestEvents, [&](DISPID) { point.Reset(); });
    auto later = CountingSink::Make(otherCounts, kTestEvents);
    Advise(dropping);
    Advise(later);
    // The handler empties the smart pointer in mid-call, so the raise goes through a plain
    // pointer, and nothing may use it after the call returns.
    ConnectionPoint* raw = point.get();

    raw->Raise(1);

    // The second sink still ran, so the raise kept both the point and its remaining connections
    // alive to the end.
    EXPECT_EQ(otherCounts.events.size(), 1u);
    EXPECT_FALSE(point);
    // With the point gone these are the last references; one destruction each shows that the
    // interrupted raise leaked none.
    dropping.Reset();
    later.Reset();
    EXPECT_EQ(counts.destroyed, 1);
    EXPECT_EQ(otherCounts.destroyed, 1);
}

TEST_F(ConnectionPointTest, NamesItsInterfaceAndAnswersOnlyItsOwn)
{
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, kTestEvents);
    ComPtr<IConnectionPoint> asPoint = point.As<IConnectionPoint>();
    EXPECT_EQ(asPoint.get(), static_cast<IConnectionPoint*>(point.get()));
    EXPECT_FALSE(point.As<IDispatch>());
}

} // namespace
} // namespace varnel::test
