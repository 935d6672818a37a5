// The fair queue: clients take turns one call each, each client's calls keep their order,
// a call past a bound is refused with the bound's name and changes nothing, and the client
// is admitted again once its backlog or its recent replies have gone, and then forgotten.
#include "remoting/serving/fair_queue.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace varnel::test {
namespace {

using remoting::CallWeight;
using remoting::FairQueue;
using remoting::IntakeBounds;
using remoting::QueuedCall;
using namespace std::chrono_literals;

// A fixed origin for time. The queue is told the time with each call, so windows of seconds are
// tested by adding to kStart, without sleeping.
const FairQueue::Clock::time_point kStart{};

// A call from client named member, so that the order of answers reads as text.
QueuedCall Call(const QString& client, const QString& member, CallWeight weight = {})
{
    return {client, QDBusMessage::createMethodCall(client, QStringLiteral("/"), QString(), member), weight, {}};
}

// The members of every call, answered one after another until none waits.
QStringList AnswerAll(FairQueue& queue)
{
    QStringList answered;
    while (auto next = queue.TakeNext()) {
        answered << next->call.member();
        // An empty weight means a reply of no bytes and no descriptors, so draining the queue does
        // not run into the bounds on recent replies.
        queue.Finished(next->client, {}, kStart);
    }
    return answered;
}

TEST(FairQueue, ClientsTakeTurnsAndEachKeepsItsOrder)
{
    FairQueue queue;
    for (const char* member : {"a1", "a2", "a3", "a4"})
        ASSERT_EQ(queue.Offer(Call("A", member), kStart), QString());
    ASSERT_EQ(queue.Offer(Call("B", "b1"), kStart), QString());
    ASSERT_EQ(queue.Offer(Call("B", "b2"), kStart), QString());
    ASSERT_EQ(queue.Offer(Call("C", "c1"), kStart), QString());
    // The first round takes a1, b1 and c1. C then has nothing left, so the second round is a2 and
    // b2, and A finishes alone with a3 and a4.
    EXPECT_EQ(AnswerAll(queue).join(' '), QStringLiteral("a1 b1 c1 a2 b2 a3 a4"));
    EXPECT_TRUE(queue.Empty());
}

TEST(FairQueue, AClientThatIsNotReadyKeepsItsPlaceWhileTheOthersAreAnswered)
{
    FairQueue queue;
    for (const auto& [client, member] : {std::pair{"A", "a1"}, {"B", "b1"}, {"C", "c1"}, {"B", "b2"}})
        ASSERT_EQ(queue.Offer(Call(client, member), kStart), QString());
    const auto notA = [](const QString& client) { return client != QStringLiteral("A"); };
    QStringList answered;
    // Two turns only. A stands first but is passed over, so b1 is answered, B goes behind C, and
    // c1 follows. That leaves a1 and b2 waiting, with A still ahead of B.
    for (int i = 0; i < 2; ++i) {
        auto next = queue.TakeNext(notA);
        ASSERT_TRUE(next);
        answered << next->call.member();
        queue.Finished(next->client, {}, kStart);
    }
    EXPECT_EQ(answered.join(' '), QStringLiteral("b1 c1"));
    // With no client ready nothing is handed out although two calls wait, and neither may be lost
    // by asking: both turn up in the next expectation.
    EXPECT_FALSE(queue.TakeNext([](const QString&) { return false; }));
    EXPECT_EQ(AnswerAll(queue).join(' '), QStringLiteral("a1 b2")) << "A first once it is ready";
}

TEST(FairQueue, ForgetsAClientOnceItsLastReplyIsOlderThanTheWindow)
{
    const IntakeBounds bounds;
    FairQueue queue(bounds);
    // One whole call at a given time: offered, taken and finished. It relies on no other call
    // waiting, since TakeNext would otherwise hand out that one. That is why C's call is offered
    // only after the last use.
    const auto answer = [&](const char* client, FairQueue::Clock::time_point at) {
        ASSERT_EQ(queue.Offer(Call(client, "m"), at), QString());
        const auto next = queue.TakeNext();
        ASSERT_TRUE(next);
        queue.Finished(next->client, {}, at);
    };
    // Gone from the bus after one call each, as every varnel-image is; B answered again later.
    answer("A", kStart);
    answer("B", kStart);
    answer("B", kStart + bounds.recentWindow / 2);
    ASSERT_EQ(queue.Offer(Call("C", "c1"), kStart), QString());
    EXPECT_EQ(queue.Clients(), 3u);

    // A's reply is now exactly one window old, which is enough to be forgotten, while B's is half
    // a window old. The count stays at 3 because D takes the place of A.
    ASSERT_EQ(queue.Offer(Call("D", "d1"), kStart + bounds.recentWindow), QString());
    // A is forgotten; B's later reply is still recent, and C's call waits.
    EXPECT_EQ(queue.Clients(), 3u);
    // B's reply is now one and a half windows old, so B goes too. C and D remain because their
    // calls have not been answered.
    ASSERT_EQ(queue.Offer(Call("D", "d2"), kStart + bounds.recentWindow * 2), QString());
    EXPECT_EQ(queue.Clients(), 2u) << "only the clients with calls waiting are kept";
}

TEST(FairQueue, ACallArrivingDuringAnAnswerWaitsForThatAnswerOnly)
{
    FairQueue queue;
    for (const char* member : {"a1", "a2", "a3"})
        ASSERT_EQ(queue.Offer(Call("A", member), kStart), QString());
    // A call that has been taken but not finished is the state under test: the offers below arrive
    // while A is being answered.
    auto first = queue.TakeNext();
    ASSERT_TRUE(first);
    // While a1 is answered, B's call comes and so does more of A's backlog.
    ASSERT_EQ(queue.Offer(Call("B", "b1"), kStart), QString());
    ASSERT_EQ(queue.Offer(Call("A", "a4"), kStart), QString());
    queue.Finished(first->client, {}, kStart);
    // A goes to the back after a1, so b1 waits for that one answer and not for a2 and a3, which
    // were queued before it. a4 joins the end of A's own line.
    EXPECT_EQ(AnswerAll(queue).join(' '), QStringLiteral("b1 a2 a3 a4"));
}

TEST(FairQueue, AReturnedCallLeadsItsClientsLineAgainAndCountsAsWaiting)
{
    const IntakeBounds bounds{.callsPerClient = 2};
    FairQueue queue(bounds);
    for (const auto& [client, member] : {std::pair{"A", "a1"}, {"A", "a2"}, {"B", "b1"}})
        ASSERT_EQ(queue.Offer(Call(client, member), kStart), QString());
    auto first = queue.TakeNext();
    ASSERT_TRUE(first);
    // The call goes back in place of a Finished. It counts against the bound again, so A has 2 of
    // 2 waiting and the check refuses. A has used its turn, so b1 comes first, but a1 still goes
    // before a2.
    queue.Return(std::move(*first));
    EXPECT_EQ(queue.Check(QStringLiteral("A"), {}, kStart), QStringLiteral("too many calls waiting from this client (2)"));
    EXPECT_EQ(AnswerAll(queue).join(' '), QStringLiteral("b1 a1 a2"));
}

struct WaitingBound {
    std::string name;
    IntakeBounds bounds;
    CallWeight weight;         // of each of A's calls
    size_t admitted;           // of A's calls before the first refusal
    QString refusal;
    bool otherClientAdmitted;  // a call of the same weight from B, after A's refusal
};

// Changes one bound and leaves the others at their defaults, so that a row meets the bound it
// names. The parameter is a plain function pointer, so the lambdas passed in cannot capture
// anything.
IntakeBounds With(void (*change)(IntakeBounds&))
{
    IntakeBounds bounds;
    change(bounds);
    return bounds;
}

class FairQueueWaitingBounds : public testing::TestWithParam<WaitingBound> {};

TEST_P(FairQueueWaitingBounds, RefusesPastTheBoundAndAdmitsAgainOnceACallHasGone)
{
    const WaitingBound& row = GetParam();
    FairQueue queue(row.bounds);
    size_t admitted = 0;
    QString refusal;
    // The limit of 1000 ends the loop if no bound ever refuses. The increment also runs after the
    // refused pass: with a bound of 3, passes 0 to 2 are admitted, pass 3 is refused, and the
    // counter stops at 4, hence the decrement below.
    for (; admitted < 1000 && refusal.isEmpty(); ++admitted) {
        // Check has to leave the queue as it was. If it counted the call, the offer after it would
        // be refused one call too early and the two texts would differ.
        const QString checked = queue.Check(QStringLiteral("A"), row.weight, kStart);
        refusal = queue.Offer(Call("A", QString::number(admitted), row.weight), kStart);
        EXPECT_EQ(checked, refusal) << "a check says what the offer then does";
    }
    --admitted; // the refused one
    EXPECT_EQ(admitted, row.admitted);
    EXPECT_EQ(refusal, row.refusal);
    // A bound for each client leaves B untouched by A's backlog. A bound over all clients is
    // already used up by A, so B is refused as well: 40 + 40 + 40 is more than 100.
    EXPECT_EQ(queue.Offer(Call("B", "b", row.weight), kStart).isEmpty(), row.otherClientAdmitted);

    // The refused calls left nothing behind: A's admitted calls come in order, B's after A's first.
    auto next = queue.TakeNext();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->call.member(), QStringLiteral("0"));
    queue.Finished(next->client, {}, kStart);
    // One call gone makes room for exactly one of the same weight. Where B was refused, nothing of
    // B's may still take up that room.
    EXPECT_EQ(queue.Offer(Call("A", "again", row.weight), kStart), QString());
    QStringList expected;
    if (row.otherClientAdmitted)
        expected << QStringLiteral("b");
    for (size_t i = 1; i < row.admitted; ++i)
        expected << QString::number(i);
    expected << QStringLiteral("again");
    QStringList answered = AnswerAll(queue);
    EXPECT_EQ(answered.size(), expected.size());
    EXPECT_EQ(answered.first(), expected.first());
    // Only the first answer's place is compared as it came. Sorting both lists then compares the
    // contents, so a call that was lost, doubled or refused yet still queued shows up.
    answered.sort();
    expected.sort();
    EXPECT_EQ(answered, expected);
}

// A weight lists bytes, then descriptors, then shared bytes. A call that reaches the bound exactly
// still fits: three of 1 GiB fill 3 GiB, and the fourth is refused. For the others, 40 + 40 bytes
// fit in 100 and 16 + 16 descriptors fit in 40, but a third call does not. The shift starts from
// uint64_t because 3 << 30 does not fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Bounds, FairQueueWaitingBounds,
    testing::Values(
        WaitingBound{"Calls", With([](IntakeBounds& b) { b.callsPerClient = 3; }), {10, 0}, 3,
                     QStringLiteral("too many calls waiting from this client (3)"), true},
        WaitingBound{"Bytes", With([](IntakeBounds& b) { b.bytesPerClient = 100; }), {40, 0}, 2,
                     QStringLiteral("too many bytes waiting from this client (100)"), true},
        WaitingBound{"Descriptors", With([](IntakeBounds& b) { b.descriptorsPerClient = 40; }), {4, 16}, 2,
                     QStringLiteral("too many descriptors waiting from this client (40)"), true},
        WaitingBound{"SharedMemory", With([](IntakeBounds& b) { b.sharedBytesPerClient = uint64_t{3} << 30; }),
                     {100, 1, uint64_t{1} << 30}, 3,
                     QStringLiteral("too much shared memory waiting from this client (3221225472 bytes)"), true},
        WaitingBound{"BytesOfAll", With([](IntakeBounds& b) { b.bytesOfAll = 100; }), {40, 0}, 2,
                     QStringLiteral("too many bytes waiting from all clients (100)"), false},
        WaitingBound{"DescriptorsOfAll", With([](IntakeBounds& b) { b.descriptorsOfAll = 40; }), {4, 16}, 2,
                     QStringLiteral("too many descriptors waiting from all clients (40)"), false}),
    [](const testing::TestParamInfo<WaitingBound>& info) { return CaseName(info.param.name); });

struct RecentBound {
    std::string name;
    IntakeBounds bounds;
    CallWeight reply;
    QString refusal;
};

class FairQueueRecentBounds : public testing::TestWithParam<RecentBound> {};

TEST_P(FairQueueRecentBounds, RefusesWithinTheWindowAfterLargeRepliesAndAdmitsAfterIt)
{
    const RecentBound& row = GetParam();
    FairQueue queue(row.bounds);
    ASSERT_EQ(queue.Offer(Call("A", "get"), kStart), QString());
    auto get = queue.TakeNext();
    ASSERT_TRUE(get);
    // The weight of the reply is reported here, when the answer is finished; the call itself
    // weighed nothing.
    queue.Finished(get->client, row.reply, kStart);

    const auto window = row.bounds.recentWindow;
    // A reply that only reaches the bound, 100 bytes of 100, is enough to refuse the next call,
    // unlike the waiting bounds, which admit up to and including their value. One millisecond
    // short of the window the reply still counts.
    EXPECT_EQ(queue.Offer(Call("A", "soon"), kStart + window - 1ms), row.refusal);
    EXPECT_EQ(queue.Offer(Call("B", "other"), kStart + window - 1ms), QString());
    // At exactly one window the reply has stopped counting. The refused call "soon" is missing
    // from the answers below, so its refusal queued nothing.
    EXPECT_EQ(queue.Offer(Call("A", "later"), kStart + window), QString());
    EXPECT_EQ(AnswerAll(queue).join(' '), QStringLiteral("other later"));
}

// The rows leave recentWindow at its default, which the expected texts give as 10 s; a new default
// means new texts. The second reply is only 8 bytes, so it is its 2 descriptors that reach the
// bound.
INSTANTIATE_TEST_SUITE_P(
    Bounds, FairQueueRecentBounds,
    testing::Values(
        RecentBound{"Bytes", With([](IntakeBounds& b) { b.recentBytesPerClient = 100; }), {100, 0},
                    QStringLiteral("too many bytes replied to this client in the last 10 s (100)")},
        RecentBound{"Descriptors", With([](IntakeBounds& b) { b.recentDescriptorsPerClient = 2; }), {8, 2},
                    QStringLiteral("too many descriptors replied to this client in the last 10 s (2)")}),
    [](const testing::TestParamInfo<RecentBound>& info) { return CaseName(info.param.name); });

} // namespace
} // namespace varnel::test
