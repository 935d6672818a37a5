#pragma once

#include "remoting/wire/call_weight.h"

#include <QMutex>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace varnel::remoting {

// How much of the replies sent to a client it may leave unread, and all clients together.
// The bus daemon keeps what a client does not read and counts it against this process: at
// 1 GB it stops reading this process, and every descriptor it keeps is one of its own
// (a desktop daemon has 1024).
struct UnreadBounds {
    // Two replies at the inline limit (32 MiB).
    uint64_t bytesPerClient = uint64_t{64} << 20;
    // The daemon holds at most 64 descriptors that one connection sent it (dbus 1.14's
    // default): once clients leave that many of this process's unread, it stops reading this
    // process. Sixteen reads in sealed memory each.
    uint64_t descriptorsPerClient = 16;
    // A quarter of what the daemon holds unread for this process before it stops reading it.
    uint64_t bytesOfAll = uint64_t{256} << 20;
    // Below those 64, with room for the descriptors of calls this process makes itself.
    uint64_t descriptorsOfAll = 48;
    // A reply that would take all clients past these waits until the daemon shows room: a
    // client holding nothing is answered past the bound above, and every connection could
    // otherwise leave one large reply unread (fifty inline ones take the daemon past its
    // 1 GB, sixteen with a descriptor past its 64). One inline reply past that bound.
    uint64_t bytesOfAllAtMost = uint64_t{288} << 20;
    uint64_t descriptorsOfAllAtMost = 56;
    // A reply of fewer bytes and no descriptor goes whatever all clients hold: it is what
    // any call may be answered (a write's reply among them), and it travels inline to
    // every peer.
    uint64_t bytesOfReplyAlwaysSent = uint64_t{32} << 10;
    // The daemon is asked what a client has left unread each time a quarter of its bound
    // was sent since it was last asked.
    uint64_t slicesPerBound = 4;
};

// The replies sent to each client (its unique bus name) and not shown read: a reply counts
// until the bus daemon, asked after it was sent, says it holds less for that client than
// was sent (what it holds is what the client has not read). A client past its bound is
// refused. While all clients together are past theirs, the bound falls on those that hold
// replies: a holder's call waits for an answer asked after its turn came, goes on once the
// daemon shows nothing held, is asked about again while each answer shows less, and is
// refused once one shows no less; a client holding nothing is answered. A reply goes over
// a bound only by itself, and never over the last one: one that would is held back, and
// its call waits for a round of questions about every client holding replies; it is then
// answered again if there is room, waits for another round if the clients that are reading
// could make room, and is refused if they could not. Thread-safe.
class UnreadReplies {
public:
    explicit UnreadReplies(UnreadBounds bounds = {}) : bounds_(bounds) {}

    // What was decided, and the clients the daemon is to be asked about now: each is marked
    // as asked, so the question must go out after every reply counted so far.
    struct Verdict {
        QString refusal; // empty: the client may be answered
        std::vector<QString> toAsk;
        bool wait = false; // neither: the call waits for the daemon's answer
    };

    // Whether client's own bound admits a call; a refused client is asked about.
    Verdict Admit(const QString& client);
    // Whether client's call, whose turn has come, is answered, refused or waits; one that
    // waits is turned again once an answer has come.
    Verdict Turn(const QString& client);
    // Whether a reply of weight to client may go now: else it waits (its call is to be
    // turned again, answered anew), or, when it could never go, the bound it is past.
    Verdict Reply(const QString& client, const CallWeight& weight);
    // A reply of weight went to client; it may be time to ask about the client.
    Verdict Sent(const QString& client, const CallWeight& weight);
    // The daemon holds held for client, asked after what was counted when client was marked.
    Verdict Answered(const QString& client, const CallWeight& held);
    // The question about client went unanswered: what it covered stays counted.
    void Unanswered(const QString& client);
    // The client has gone from the bus, and the daemon holds nothing for it.
    void Gone(const QString& client);
    // The daemon does not say what it holds: nothing here refuses any more.
    void Unavailable();
    bool available() const;

    // What client has not been shown to have read.
    CallWeight Unread(const QString& client) const;

private:
    // Where the check of a holder's call past the bound of all clients stands.
    enum class Check { None, Asked, AskAgain, Holding };
    struct Client {
        CallWeight held;       // left unread when the daemon last answered
        CallWeight inQuestion; // sent between the two last questions
        CallWeight sinceAsked; // sent since the last question
        bool asking = false;
        // Its last answer showed less than it covered; unknown before the first.
        bool reading = true;
        // Asked before the round of questions for room began: asked once more.
        bool askAgain = false;
        // The reply held back for want of room, whose call waits.
        std::optional<CallWeight> needsRoom;
        Check check = Check::None;
        CallWeight checkHeld; // what the last answer of the check showed
        bool checkAnswered = false;
        CallWeight Unread() const;
    };

    QString RefusalOf(const Client& client) const;
    // Refuses client past its own bound, and asks about it.
    void AdmitByOwnBound(std::map<QString, Client>::iterator client, Verdict& verdict);
    // The bound of all clients that all is past, said for a call; empty when none.
    static QString AllClientsRefusal(const CallWeight& all, uint64_t bytes, uint64_t descriptors);
    CallWeight UnreadOfAll() const;
    // The last bound that a reply of weight would take unread past; empty when none.
    QString LastBoundRefusal(const CallWeight& unread, const CallWeight& weight) const;
    // A call whose reply waits for room, at its turn.
    void TurnForRoom(std::map<QString, Client>::iterator client, Verdict& verdict);
    // What the clients that are reading, or were sent something since last answered, may
    // yet read.
    CallWeight ReadableOfAll() const;
    // Asks about every client holding replies, and lets no call that waits for room be
    // answered before each has answered.
    void AskForRoom(Verdict& verdict);
    // An answer about client has come: it may complete the round for room.
    void AnsweredForRoom(std::map<QString, Client>::iterator client, Verdict& verdict);
    // A holder's call past the bound of all clients.
    void Check(std::map<QString, Client>::iterator client, const QString& refusal, Verdict& verdict);
    // Whoever was sent something since last asked may have read it: asks about them.
    void AskUnconfirmed(Verdict& verdict);
    // The check of client's call has its answer: the daemon holds held.
    static void CheckAnswered(Client& client, const CallWeight& held);
    bool WorthAsking(const Client& client) const;
    // Marks client as asked and adds it to verdict.
    void Ask(std::map<QString, Client>::iterator client, Verdict& verdict);
    void ForgetIfNothingUnread(std::map<QString, Client>::iterator client);

    const UnreadBounds bounds_;
    mutable QMutex mutex_;
    std::map<QString, Client> clients_;
    // The clients whose answers the round of questions for room still waits for.
    std::set<QString> roomRound_;
    bool available_ = true;
};

} // namespace varnel::remoting
