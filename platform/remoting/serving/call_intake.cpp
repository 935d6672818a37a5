#include "call_intake.h"

#include "call_signature.h"
#include "change_put.h"
#include "connection_limits.h"
#include "decode_ahead.h"
#include "reply_backlog.h"
#include "remoting/wire/call_weight.h"
#include "remoting/wire/error_replies.h"
#include "remoting/wire/names_and_paths.h"

#include <QCoreApplication>
#include <QDBusVirtualObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <utility>

namespace varnel::remoting {
namespace {

const QString kLimitsExceeded = QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");
const QString kFailed = QStringLiteral("org.freedesktop.DBus.Error.Failed");
// How often a turn held for the replies sent looks again.
constexpr auto kOutgoingCheck = std::chrono::milliseconds(10);

// An answer that throws is answered all the same, with what it said: its caller would
// otherwise wait out its timeout, and no exception may cross the event loop that runs it.
QDBusMessage AnswerOrFailure(const CallIntake::Answer& answer, const QDBusMessage& call)
{
    QString failure;
    try {
        return answer(call);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    qWarning("varnel broker: answering %s.%s failed: %s", qPrintable(call.interface()), qPrintable(call.member()),
             qPrintable(failure));
    return call.createErrorReply(kFailed, failure);
}

class ServedObject : public QDBusVirtualObject {
public:
    ServedObject(CallIntake& intake, CallIntake::Answer answer) : intake_(intake), answer_(std::move(answer)) {}

    // Every call, Introspect among them, is answered through the intake.
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        // QtDBus answers the peer interface on every path.
        if (message.interface() == kPeerInterface)
            return false;
        intake_.Take(message, answer_);
        // Once this event, which holds the message too, is gone.
        auto held = std::make_shared<QDBusMessage>(message);
        QMetaObject::invokeMethod(
            this, [this, held = std::move(held)]() mutable { intake_.FreeOnConnectionThread(std::move(held)); }, Qt::QueuedConnection);
        return true;
    }

private:
    CallIntake& intake_;
    CallIntake::Answer answer_;
};

} // namespace

CallIntake::CallIntake(Send send, IntakeBounds bounds, QObject* parent)
    : QObject(parent), bounds_(bounds), send_(std::move(send)), queue_(bounds)
{
    thread_.setObjectName(QStringLiteral("varnel call intake"));
    thread_.start();
    // A thread that enters its event loop after the application has gone warns that it
    // cannot run without one (a short-lived client can end that soon); once it runs, quit()
    // in the destructor ends it quietly.
    QSemaphore running;
    auto* inThread = new QObject;
    inThread->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        inThread, [inThread, &running] {
            inThread->deleteLater();
            running.release();
        },
        Qt::QueuedConnection);
    running.acquire();
}

CallIntake::~CallIntake()
{
    thread_.quit();
    thread_.wait();
    backlog_.reset();
    // Any call QtDBus had posted the served objects goes with them.
    for (QObject* served : served_)
        delete served;
    std::deque<QueuedCall> waiting;
    {
        QMutexLocker lock(&mutex_);
        waiting = queue_.TakeAll();
    }
    for (const QueuedCall& call : waiting)
        send_(ErrorReply(call.call, RPC_E_DISCONNECTED));
}

bool CallIntake::Serve(QDBusConnection& connection, const QString& path,
                       QDBusConnection::VirtualObjectRegisterOption option, Answer answer)
{
    LimitUnreadMessages(connection, bounds_);
    if (!backlog_)
        backlog_ = std::make_unique<ReplyBacklog>(connection, thread_, [this] {
            // A call waiting for this answer may go on.
            QMutexLocker lock(&mutex_);
            PostTurn();
        });
    connectionThread_.Attach(connection);
    auto* served = new ServedObject(*this, std::move(answer));
    // Registering gives the object children on this thread, which move with it.
    const bool registered = connection.registerVirtualObject(path, served, option);
    served->moveToThread(&thread_);
    served_.push_back(served);
    return registered;
}

void CallIntake::Take(const QDBusMessage& call, Answer answer)
{
    // Before it is weighed: weighing reads every argument.
    if (const std::optional<QDBusMessage> refusal = RefusalBySignature(call)) {
        send_(*refusal);
        return;
    }
    QueuedCall queued{call.service(), call, {}, std::move(answer)};
    QString refusal = backlog_ ? backlog_->Admit(queued.client) : QString();
    if (refusal.isEmpty())
        refusal = Weigh(queued);
    if (refusal.isEmpty()) {
        // Decoding takes longest: only a call within its bounds is decoded.
        DecodeValueAhead(queued.call);
        QMutexLocker lock(&mutex_);
        refusal = queue_.Offer(std::move(queued), FairQueue::Clock::now());
        if (refusal.isEmpty()) {
            PostTurn();
            return;
        }
    }
    send_(call.createErrorReply(kLimitsExceeded, refusal));
}

QString CallIntake::Weigh(QueuedCall& queued)
{
    // Whether the call was weighed whole, not only past budget.
    const auto weighWithin = [&queued](uint64_t budget) {
        const AheadWeight weighed = WeighAhead(queued.call, budget);
        queued.weight = weighed.weight;
        queued.weight += WeighAppliedChanges(queued.call);
        return weighed.complete;
    };
    QMutexLocker lock(&mutex_);
    // The daemon that does not say what a client left unread: what it was sent lately counts.
    queue_.CountRecentReplies(!backlog_ || !backlog_->CountsUnread());
    const uint64_t budget = queue_.BytesLeft(queued.client);
    lock.unlock();
    // Weighing stops as soon as the client's bound of bytes refuses the call, so a call of
    // millions of values past it costs a fraction of reading them.
    const bool complete = weighWithin(budget);
    lock.relock();
    QString refusal = queue_.Check(queued.client, queued.weight, FairQueue::Clock::now());
    if (!refusal.isEmpty() || complete)
        return refusal;
    // Answers since made room for the part weighed: the rest counts too.
    lock.unlock();
    weighWithin(UINT64_MAX);
    lock.relock();
    return queue_.Check(queued.client, queued.weight, FairQueue::Clock::now());
}

void CallIntake::PostTurn()
{
    if (turnPosted_ || stopped_ || queue_.Empty())
        return;
    turnPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { AnswerNext(); }, Qt::QueuedConnection);
}

void CallIntake::WaitForReplies()
{
    turnPosted_ = true;
    QTimer::singleShot(kOutgoingCheck, this, [this] { AnswerNext(); });
}

std::optional<QueuedCall> CallIntake::TakeAdmitted(QString& refusal)
{
    if (!backlog_)
        return queue_.TakeNext();
    return queue_.TakeNext([&](const QString& client) {
        const ReplyBacklog::Turn turn = backlog_->TurnOf(client);
        refusal = turn.refusal;
        return !turn.wait;
    });
}

std::optional<QueuedCall> CallIntake::NextToAnswer(QString& refusal)
{
    const bool outgoingFull = backlog_ && backlog_->OutgoingFull();
    QMutexLocker lock(&mutex_);
    turnPosted_ = false;
    // The running answer posts the next turn as it ends.
    if (answering_ || stopped_)
        return std::nullopt;
    if (outgoingFull && !queue_.Empty()) {
        WaitForReplies();
        return std::nullopt;
    }
    // Calls that wait for the daemon are turned again when it answers.
    std::optional<QueuedCall> next = TakeAdmitted(refusal);
    answering_ = next.has_value();
    return next;
}

void CallIntake::AnswerNext()
{
    QString refusal;
    std::optional<QueuedCall> next = NextToAnswer(refusal);
    if (!next)
        return;
    CallWeight replied;
    bool heldBack = false;
    const auto finish = qScopeGuard([&] { Finish(std::move(*next), heldBack, replied); });
    QDBusMessage reply = refusal.isEmpty() ? AnswerOrFailure(next->answer, next->call)
                                           : next->call.createErrorReply(kLimitsExceeded, refusal);
    replied = WeighMessage(reply);
    if (backlog_) {
        // Only reads make replies that large, and a read changes nothing: answered anew
        // once there is room, it is the same call.
        const ReplyBacklog::Turn room = backlog_->ReplyTo(next->client, replied);
        heldBack = room.wait;
        if (heldBack)
            return;
        if (!room.refusal.isEmpty()) {
            reply = next->call.createErrorReply(kLimitsExceeded, room.refusal);
            replied = WeighMessage(reply);
        }
    }
    send_(reply);
    if (backlog_)
        backlog_->Sent(next->client, replied);
}

void CallIntake::Finish(QueuedCall answered, bool heldBack, const CallWeight& replied)
{
    if (!heldBack) {
        auto held = std::make_shared<QDBusMessage>();
        held->swap(answered.call);
        FreeOnConnectionThread(std::move(held));
    }
    QMutexLocker lock(&mutex_);
    answering_ = false;
    if (heldBack)
        queue_.Return(std::move(answered));
    else
        queue_.Finished(answered.client, replied, FairQueue::Clock::now());
    PostTurn();
    // Not from within this call: Qt still uses this object after its queued call returns.
    if (afterStop_)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::exchange(afterStop_, {}), Qt::QueuedConnection);
}

void CallIntake::StopAnswering(std::function<void()> then)
{
    {
        QMutexLocker lock(&mutex_);
        stopped_ = true;
        if (answering_) {
            afterStop_ = std::move(then);
            return;
        }
    }
    then();
}

void CallIntake::FreeOnConnectionThread(std::shared_ptr<QDBusMessage> held)
{
    connectionThread_.Free(std::move(held));
}

} // namespace varnel::remoting
