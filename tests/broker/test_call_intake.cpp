// The call intake on its own, with a recorder for what it sends: clients take turns with
// the event loop running between answers, an answer that yields does not start another,
// one that throws is answered Failed with its text and does not jam the queue, a call past
// a bound is refused at once with LimitsExceeded, calls still waiting at the end are
// answered as disconnected, and one stopped during a yielding answer answers no more and
// lets what follows delete it.
#include "remoting/serving/call_intake.h"

#include "support/wait_until.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace varnel::test {
namespace {

using remoting::CallIntake;
using remoting::IntakeBounds;

// A call from client whose reply, as the recorder writes it, is its member.
QDBusMessage Call(const char* client, const char* member)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(client), QStringLiteral("/"),
                                          QStringLiteral("org.varnel.Test"), QString::fromLatin1(member));
}

QDBusMessage Echo(const QDBusMessage& call)
{
    return call.createReply(call.member());
}

struct Recorder {
    QStringList sent;
    CallIntake::Send send()
    {
        return [this](const QDBusMessage& reply) {
            sent << (reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() + ": " + reply.errorMessage()
                                                                : reply.arguments().value(0).toString());
        };
    }
    bool Has(qsizetype count) const { return sent.size() >= count; }
};

TEST(CallIntake, ClientsTakeTurnsAndTheEventLoopRunsBetweenAnswers)
{
    Recorder recorder;
    CallIntake intake(recorder.send());
    const auto postsATick = [&recorder](const QDBusMessage& call) {
        QMetaObject::invokeMethod(qApp, [&recorder] { recorder.sent << QStringLiteral("tick"); }, Qt::QueuedConnection);
        return Echo(call);
    };
    intake.Take(Call(":1.1", "a1"), postsATick);
    intake.Take(Call(":1.1", "a2"), Echo);
    intake.Take(Call(":1.1", "a3"), Echo);
    intake.Take(Call(":1.2", "b1"), Echo);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Has(5); }));
    EXPECT_EQ(recorder.sent.join(' '), QStringLiteral("a1 tick b1 a2 a3"));
}

TEST(CallIntake, AnAnswerThatYieldsToEventsDoesNotStartAnotherInsideIt)
{
    Recorder recorder;
    CallIntake intake(recorder.send());
    int depth = 0;
    int deepest = 0;
    const auto yields = [&](const QDBusMessage& call) {
        deepest = std::max(deepest, ++depth);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        --depth;
        return Echo(call);
    };
    for (const char* member : {"a1", "a2", "a3"})
        intake.Take(Call(":1.1", member), yields);
    intake.Take(Call(":1.2", "b1"), yields);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Has(4); }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(recorder.sent.join(' '), QStringLiteral("a1 b1 a2 a3"));
}

TEST(CallIntake, AnAnswerThatThrowsIsAnsweredFailedWithItsTextAndTheQueueGoesOn)
{
    Recorder recorder;
    CallIntake intake(recorder.send());
    intake.Take(Call(":1.1", "a1"), [](const QDBusMessage&) -> QDBusMessage { throw std::runtime_error("broken"); });
    intake.Take(Call(":1.1", "a2"), Echo);
    intake.Take(Call(":1.1", "a3"), [](const QDBusMessage&) -> QDBusMessage { throw 42; });
    intake.Take(Call(":1.2", "b1"), Echo);
    // Answered from the event loop, as the bus's calls are: nothing may be thrown out of it.
    ASSERT_TRUE(WaitUntil([&] { return recorder.Has(4); }));
    EXPECT_EQ(recorder.sent, (QStringList{QStringLiteral("org.freedesktop.DBus.Error.Failed: broken"),
                                          QStringLiteral("b1"), QStringLiteral("a2"),
                                          QStringLiteral("org.freedesktop.DBus.Error.Failed: unknown exception")}));
}

TEST(CallIntake, ACallPastItsClientsBoundIsRefusedAtOnceAndOthersAreStillTaken)
{
    Recorder recorder;
    IntakeBounds bounds;
    bounds.callsPerClient = 2;
    CallIntake intake(recorder.send(), bounds);
    intake.Take(Call(":1.1", "a1"), Echo);
    intake.Take(Call(":1.1", "a2"), Echo);
    intake.Take(Call(":1.1", "a3"), Echo);
    // Before any answer has run.
    EXPECT_EQ(recorder.sent, QStringList{QStringLiteral(
                                 "org.freedesktop.DBus.Error.LimitsExceeded: too many calls waiting from this client (2)")});
    intake.Take(Call(":1.2", "b1"), Echo);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Has(4); }));
    EXPECT_EQ(recorder.sent.mid(1).join(' '), QStringLiteral("a1 b1 a2"));
}

TEST(CallIntake, CallsStillWaitingAtTheEndAreAnsweredAsDisconnected)
{
    Recorder recorder;
    {
        CallIntake intake(recorder.send());
        intake.Take(Call(":1.1", "a1"), Echo);
        intake.Take(Call(":1.2", "b1"), Echo);
    }
    ASSERT_EQ(recorder.sent.size(), 2);
    for (const QString& reply : recorder.sent)
        EXPECT_TRUE(reply.startsWith(QStringLiteral("org.varnel.Broker.Error.Disconnected: "))) << reply.toStdString();
    // Nothing posted by the intake outlives it.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.sent.size(), 2);
}

TEST(CallIntake, StoppedDuringAYieldingAnswerItAnswersNoMoreAndWhatFollowsMayDeleteIt)
{
    Recorder recorder;
    auto* intake = new CallIntake(recorder.send());
    // As the bus going during a write that repaints: the endpoint is let go from an event.
    const auto yields = [&](const QDBusMessage& call) {
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                intake->StopAnswering([&] {
                    recorder.sent << QStringLiteral("let go");
                    delete std::exchange(intake, nullptr);
                });
            },
            Qt::QueuedConnection);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        recorder.sent << QStringLiteral("answered");
        return Echo(call);
    };
    intake->Take(Call(":1.1", "a1"), yields);
    intake->Take(Call(":1.2", "b1"), Echo);
    ASSERT_TRUE(WaitUntil([&] { return intake == nullptr; }));
    ASSERT_EQ(recorder.sent.size(), 4) << recorder.sent.join(' ').toStdString();
    EXPECT_EQ(recorder.sent.mid(0, 3).join(' '), QStringLiteral("answered a1 let go"));
    EXPECT_TRUE(recorder.sent[3].startsWith(QStringLiteral("org.varnel.Broker.Error.Disconnected: ")));

    // With no answer running it runs at once.
    CallIntake idle(recorder.send());
    bool ran = false;
    idle.StopAnswering([&] { ran = true; });
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace varnel::test
