#pragma once

#include "connection_thread.h"
#include "fair_queue.h"
#include "remoting/wire/call_weight.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varnel::remoting {

class ReplyBacklog;

// Where the calls to this process's bus objects come in. QtDBus hands a call for a virtual
// object to the thread that object lives in, so the objects that take calls live on a thread
// of their own: each call is weighed there and refused at once past its client's bound
// (fair_queue.h), else queued. The answers run on this object's thread, where the served
// objects live: one call per turn of the event loop, so that the window repaints between
// calls, and clients take turns.
//
// One call at a time: an answer may yield to pending events (a property put repaints its
// window), and the yield would otherwise start the next answer inside it, and that one the
// next, without bound. A turn that comes during a yield waits for the answer to end. A
// modal dialog opened during such a yield holds every other call until it closes.
class CallIntake : public QObject {
public:
    using Answer = std::function<QDBusMessage(const QDBusMessage&)>;
    using Send = std::function<void(const QDBusMessage&)>;

    // send takes every reply and refusal, from either thread.
    explicit CallIntake(Send send, IntakeBounds bounds = {}, QObject* parent = nullptr);
    // Stops the intake thread first; calls still waiting are answered as disconnected.
    ~CallIntake() override;

    // Serves path (and, with SubPath, the paths below it) on connection: every call but the
    // peer interface's is answered by answer. The object there lives on the intake thread
    // and the intake owns it. False when the path is taken.
    bool Serve(QDBusConnection& connection, const QString& path, QDBusConnection::VirtualObjectRegisterOption option,
               Answer answer);
    // From any thread: refuses call, or queues it for answer and wakes this thread.
    void Take(const QDBusMessage& call, Answer answer);
    // Answers the next waiting call, if any and if no answer is running; the intake posts
    // it as needed. An answer that throws is answered org.freedesktop.DBus.Error.Failed,
    // with the exception's text, and the queue goes on.
    void AnswerNext();
    // Frees a reference to a call taken where libdbus can resume reading after it.
    void FreeOnConnectionThread(std::shared_ptr<QDBusMessage> held);
    // Answers no more calls, and runs then once no answer runs: at once, or, when an answer
    // runs (it may yield to the event that calls this), from the event loop after it has
    // ended. then may delete the intake and what the answers use.
    void StopAnswering(std::function<void()> then);

private:
    // Weighs queued and checks it against its client's bounds: the bound that refuses it,
    // or nothing.
    QString Weigh(QueuedCall& queued);
    // With mutex_ held: one turn posted while calls wait.
    void PostTurn();
    // With mutex_ held: the turn comes again once the replies sent hold up less.
    void WaitForReplies();
    // With mutex_ held: the next call whose client's unread replies do not hold it for the
    // daemon's answer; refusal says the bound that refuses it, if one does.
    std::optional<QueuedCall> TakeAdmitted(QString& refusal);
    // The call to answer now, if any; refusal says the bound that refuses it, if one does.
    std::optional<QueuedCall> NextToAnswer(QString& refusal);
    // The answer to answered is done: its reply went, or was held back for want of room
    // for it, and the call goes back to wait.
    void Finish(QueuedCall answered, bool heldBack, const CallWeight& replied);

    IntakeBounds bounds_;
    Send send_;
    // Set by Serve while the intake thread may already be taking calls for an earlier path.
    ConnectionThread connectionThread_;
    QThread thread_;
    // Made by the first Serve: what the replies sent on its connection hold up unread.
    std::unique_ptr<ReplyBacklog> backlog_;
    std::vector<QObject*> served_;
    QMutex mutex_;
    FairQueue queue_;
    bool turnPosted_ = false;
    bool answering_ = false;
    bool stopped_ = false;
    std::function<void()> afterStop_;
};

} // namespace varnel::remoting
