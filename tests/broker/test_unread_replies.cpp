// Unread replies: a reply counts against its client until the bus daemon, asked after it
// was sent, holds less; a client past its bound is refused; past the bound of all clients,
// a holder's call waits for the daemon and is refused once it shows nothing read, and a
// reply past the last bound is held back, whoever it is for, until a round of questions
// shows room, or refused once it shows that the clients reading could not make any; the
// daemon is asked once per quarter of a bound, not once per reply.
#include "remoting/serving/unread_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel::test {
namespace {

using remoting::CallWeight;
using remoting::UnreadBounds;
using remoting::UnreadReplies;

const QString kA = QStringLiteral(":1.1");
const QString kB = QStringLiteral(":1.2");

constexpr UnreadBounds kBounds{.bytesPerClient = 400, .descriptorsPerClient = 8, .bytesOfAll = 1000,
                               .descriptorsOfAll = 20, .bytesOfAllAtMost = 1500,
                               .descriptorsOfAllAtMost = 28, .bytesOfReplyAlwaysSent = 50, .slicesPerBound = 4};

struct Bound {
    std::string name;
    CallWeight reply;  // of each reply to A
    int admitted;      // replies A is sent before it is refused
    QString refusal;
};

class UnreadBound : public testing::TestWithParam<Bound> {};

TEST_P(UnreadBound, RefusesPastItUntilTheDaemonHoldsLessAndNeverAnotherClient)
{
    UnreadReplies replies(kBounds);
    const Bound& bound = GetParam();
    for (int i = 0; i < bound.admitted; ++i) {
        ASSERT_EQ(replies.Admit(kA).refusal, QString()) << "reply " << i;
        replies.Sent(kA, bound.reply);
    }
    const UnreadReplies::Verdict refused = replies.Admit(kA);
    EXPECT_EQ(refused.refusal, bound.refusal);
    EXPECT_EQ(replies.Admit(kB).refusal, QString());

    // Whether or not a question was already out, one answer that covers every reply.
    if (!refused.toAsk.empty())
        EXPECT_EQ(refused.toAsk, std::vector<QString>{kA});
    else
        replies.Answered(kA, {});
    replies.Admit(kA);
    replies.Answered(kA, {});
    EXPECT_EQ(replies.Admit(kA).refusal, QString()) << "A has read everything";
    EXPECT_EQ(replies.Unread(kA), CallWeight{});
}

INSTANTIATE_TEST_SUITE_P(
    PerClient, UnreadBound,
    testing::Values(Bound{"Bytes", {100, 0, 0}, 4, QStringLiteral("too many bytes of replies unread by this client (400)")},
                    Bound{"Descriptors", {4, 1, 0}, 8,
                          QStringLiteral("too many descriptors of replies unread by this client (8)")},
                    Bound{"OneReplyOverTheBound", {500, 0, 0}, 1,
                          QStringLiteral("too many bytes of replies unread by this client (400)")}),
    [](const testing::TestParamInfo<Bound>& info) { return info.param.name; });

TEST(UnreadReplies, TheDaemonIsAskedOncePerQuarterOfTheBoundAndAnAnswerCoversOnlyWhatWasSentBefore)
{
    UnreadReplies replies(kBounds);
    int questions = 0;
    for (int i = 0; i < 8; ++i)
        questions += static_cast<int>(replies.Sent(kA, {25, 0, 0}).toAsk.size());
    // 200 bytes: a question at 100, none while it is out.
    EXPECT_EQ(questions, 1);
    // Asked after 100 bytes; the 100 sent since then still count, whatever the daemon holds.
    EXPECT_TRUE(replies.Answered(kA, {1000, 0, 0}).toAsk.size() == 1) << "100 more sent: asked again";
    EXPECT_EQ(replies.Unread(kA).bytes, 200u) << "held at most what was sent before the question";
    replies.Answered(kA, {30, 0, 0});
    EXPECT_EQ(replies.Unread(kA).bytes, 30u);
}

// Three clients holding 330 each, as the daemon said, and A sent 90 since: all clients
// past their bound of 1000 bytes.
void PastTheBoundOfAll(UnreadReplies& replies)
{
    for (const QString& holder : {QStringLiteral(":1.3"), QStringLiteral(":1.4"), QStringLiteral(":1.5")}) {
        replies.Sent(holder, {330, 0, 0});
        replies.Answered(holder, {330, 0, 0});
    }
    replies.Sent(kA, {90, 0, 0});
}

struct Check {
    std::string name;
    std::vector<uint64_t> answers; // what the daemon says A holds, one answer after another
    QString refusal;               // of A's call after the last answer; empty: answered
};

class HolderPastTheBoundOfAll : public testing::TestWithParam<Check> {};

TEST_P(HolderPastTheBoundOfAll, WaitsForAnAnswerAskedAtOnceAndGoesOnOnceReadOrIsRefusedWhenItReadNothing)
{
    UnreadReplies replies(kBounds);
    PastTheBoundOfAll(replies);
    EXPECT_EQ(replies.Turn(kB).refusal, QString()) << "a client holding nothing is answered";
    EXPECT_FALSE(replies.Turn(kB).wait);
    for (size_t i = 0; i < GetParam().answers.size(); ++i) {
        const UnreadReplies::Verdict turn = replies.Turn(kA);
        ASSERT_TRUE(turn.wait) << "answer " << i;
        EXPECT_EQ(turn.toAsk, std::vector<QString>{kA}) << "answer " << i;
        EXPECT_TRUE(replies.Turn(kA).wait);
        EXPECT_TRUE(replies.Turn(kA).toAsk.empty()) << "one question per answer";
        replies.Answered(kA, {GetParam().answers[i], 0, 0});
    }
    const UnreadReplies::Verdict last = replies.Turn(kA);
    EXPECT_FALSE(last.wait);
    EXPECT_EQ(last.refusal, GetParam().refusal);
}

const QString kAllBytes = QStringLiteral("too many bytes of replies unread by all clients (1000)");

INSTANTIATE_TEST_SUITE_P(Answers, HolderPastTheBoundOfAll,
                         testing::Values(Check{"ReadAll", {0}, {}}, Check{"ReadNothing", {90, 90}, kAllBytes},
                                         Check{"ReadingToTheEnd", {90, 60, 0}, {}},
                                         Check{"ReadSomeThenStopped", {90, 60, 60}, kAllBytes}),
                         [](const testing::TestParamInfo<Check>& info) { return info.param.name; });

const QString kHolder = QStringLiteral(":1.3");
const QString kLastBytes = QStringLiteral("too many bytes of replies unread by all clients (1500)");

struct RoomCheck {
    std::string name;
    std::vector<uint64_t> answers; // what the daemon says kHolder holds, one round after another
    QString refusal;               // of B's call after the last round; empty: answered anew
};

class ReplyPastTheLastBound : public testing::TestWithParam<RoomCheck> {};

TEST_P(ReplyPastTheLastBound, WaitsForARoundAboutEveryHolderAndGoesOnOnceThereIsRoomOrIsRefused)
{
    UnreadReplies replies(kBounds);
    PastTheBoundOfAll(replies); // 1080 bytes; the holders' answers showed them reading nothing
    const UnreadReplies::Verdict held = replies.Reply(kB, {500, 0, 0});
    ASSERT_TRUE(held.wait);
    EXPECT_EQ(held.refusal, QString());
    EXPECT_EQ(held.toAsk.size(), 4u) << "every client holding replies, A's unconfirmed ones too";
    EXPECT_FALSE(replies.Turn(QStringLiteral(":1.7")).wait) << "a client holding nothing is answered";
    EXPECT_TRUE(replies.Reply(QStringLiteral(":1.7"), {49, 0, 0}).toAsk.empty()) << "a small reply goes";
    EXPECT_FALSE(replies.Reply(QStringLiteral(":1.7"), {49, 0, 0}).wait);
    for (size_t round = 0; round < GetParam().answers.size(); ++round) {
        // The first round went out with the reply, each further one with B's turn.
        const UnreadReplies::Verdict waiting = replies.Turn(kB);
        ASSERT_TRUE(waiting.wait) << "round " << round;
        EXPECT_EQ(waiting.toAsk.size(), round == 0 ? 0u : 4u) << "round " << round;
        replies.Answered(QStringLiteral(":1.4"), {330, 0, 0});
        replies.Answered(QStringLiteral(":1.5"), {330, 0, 0});
        replies.Answered(kA, {90, 0, 0});
        EXPECT_TRUE(replies.Turn(kB).wait) << "round " << round << " waits for every answer";
        replies.Answered(kHolder, {GetParam().answers[round], 0, 0});
    }
    const UnreadReplies::Verdict last = replies.Turn(kB);
    EXPECT_FALSE(last.wait);
    EXPECT_EQ(last.refusal, GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(Rounds, ReplyPastTheLastBound,
                         testing::Values(RoomCheck{"HolderReadAll", {0}, {}},
                                         RoomCheck{"NobodyReads", {330}, kLastBytes},
                                         RoomCheck{"HolderReadingToRoom", {300, 100}, {}},
                                         RoomCheck{"HolderReadSomeThenStopped", {300, 300}, kLastBytes}),
                         [](const testing::TestParamInfo<RoomCheck>& info) { return info.param.name; });

TEST(UnreadReplies, AQuestionOutWhenTheRoundForRoomBeginsIsAskedOnceMore)
{
    UnreadReplies replies(kBounds);
    PastTheBoundOfAll(replies);
    ASSERT_EQ(replies.Sent(kA, {10, 0, 0}).toAsk, std::vector<QString>{kA}); // 100 since asked
    const UnreadReplies::Verdict held = replies.Reply(kB, {500, 0, 0});
    ASSERT_TRUE(held.wait);
    EXPECT_EQ(held.toAsk.size(), 3u) << "A is being asked";
    for (const QString& holder : {kHolder, QStringLiteral(":1.4"), QStringLiteral(":1.5")})
        replies.Answered(holder, {0, 0, 0});
    EXPECT_EQ(replies.Answered(kA, {100, 0, 0}).toAsk, std::vector<QString>{kA})
        << "its answer may predate the round";
    EXPECT_TRUE(replies.Turn(kB).wait);
    replies.Answered(kA, {0, 0, 0});
    EXPECT_FALSE(replies.Turn(kB).wait);
}

TEST(UnreadReplies, AReplyWithDescriptorsIsHeldByTheirLastBoundAndOneThatNeverFitsIsRefused)
{
    UnreadReplies replies(kBounds);
    for (int i = 0; i < 28; ++i)
        replies.Sent(QStringLiteral(":1.6"), {0, 1, 0});
    EXPECT_FALSE(replies.Reply(kB, {60, 0, 0}).wait) << "a reply without descriptors adds none";
    EXPECT_TRUE(replies.Reply(kB, {4, 1, 0}).wait);
    replies.Gone(QStringLiteral(":1.6"));
    EXPECT_FALSE(replies.Turn(kB).wait) << "a client gone from the bus leaves nothing unread";
    const UnreadReplies::Verdict tooMany = replies.Reply(kB, {4, 29, 0});
    EXPECT_FALSE(tooMany.wait);
    EXPECT_EQ(tooMany.refusal, QStringLiteral("too many descriptors of replies unread by all clients (28)"));
}

TEST(UnreadReplies, ADaemonThatDoesNotSayLeavesEveryClientAdmitted)
{
    UnreadReplies replies(kBounds);
    replies.Sent(kA, {1000, 100, 0});
    ASSERT_FALSE(replies.Admit(kA).refusal.isEmpty());
    replies.Unavailable();
    EXPECT_FALSE(replies.available());
    EXPECT_EQ(replies.Admit(kA).refusal, QString());
    replies.Sent(kA, {1000, 100, 0});
    EXPECT_EQ(replies.Admit(kA).refusal, QString());
    EXPECT_FALSE(replies.Reply(kB, {2000, 100, 0}).wait);
}

TEST(UnreadReplies, AQuestionLeftUnansweredKeepsWhatItCoveredCounted)
{
    UnreadReplies replies(kBounds);
    ASSERT_EQ(replies.Sent(kA, {400, 0, 0}).toAsk.size(), 1u);
    replies.Unanswered(kA);
    EXPECT_EQ(replies.Unread(kA).bytes, 400u);
    EXPECT_EQ(replies.Admit(kA).toAsk, std::vector<QString>{kA}) << "asked again when refused";
}

} // namespace
} // namespace varnel::test
