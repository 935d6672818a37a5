/*
 * Runs reconnection as a cycle of three timers around one probe. Each failure to reach the bus
 * goes through StartTrying, which sets trying_ and starts next_; its timeout runs Attempt, which
 * sends a probe out, and answerCheck_ then polls that probe until it answers or its deadline
 * passes. A bad outcome goes back to next_ with a new interval, a good one to ConnectAnew, where
 * trying_ is cleared. The flags and timers have no lock, so the methods belong on the application
 * object's thread.
 */
#include "bus_renewal.h"

#include "bus_endpoint.h"
#include "remoting/connection/bus_probe.h"
#include "remoting/connection/renewal_policy.h"

#include "remoting/bus_change.h"

#include <QCoreApplication>
#include <QPointer>

#include <optional>
#include <utility>

namespace varnel::remoting {
namespace {

using Clock = std::chrono::steady_clock;

// How often the UI thread looks whether a probe has answered; a probe takes a round trip
// on a bus that answers, so this is what reconnecting costs beyond it.
constexpr std::chrono::milliseconds kAnswerCheck(10);

// Connections this process makes itself, named apart from QtDBus's default one.
const QString kOwnConnection = QStringLiteral("varnel-session-bus-");

bool Ready(const std::future<bool>& probe) { return probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

struct StartAnswer {
    BusProbe probe;
    bool answered = false;
};

// A function-local static, because ProbedAtStart stores into it before the application, and so
// before the BusRenewal, exists.
std::optional<StartAnswer>& AtStart()
{
    static std::optional<StartAnswer> answer;
    return answer;
}

} // namespace

BusRenewal& BusRenewal::Instance()
{
    // The application owns the object as its child. The QPointer turns null when that child is
    // deleted, so a later call makes a new one instead of using a dangling pointer.
    static QPointer<BusRenewal> renewal;
    if (!renewal)
        renewal = new BusRenewal(QCoreApplication::instance());
    return *renewal;
}

BusRenewal::BusRenewal(QObject* parent) : QObject(parent)
{
    next_.setSingleShot(true);
    tell_.setSingleShot(true);
    answerCheck_.setInterval(kAnswerCheck);
    connect(&next_, &QTimer::timeout, this, &BusRenewal::Attempt);
    connect(&answerCheck_, &QTimer::timeout, this, &BusRenewal::CheckAnswer);
    connect(&tell_, &QTimer::timeout, this, [this] {
        told_ = true;
        ReportBusChange(BusChange::Lost);
    });
}

void BusRenewal::Watch(const QDBusConnection& connection)
{
    watchedName_ = connection.name();
    // libdbus raises this local signal on the connection once its socket has closed.
    QDBusConnection(connection).connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                                        QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                                        this, SLOT(Lost()));
}

void BusRenewal::ProbedAtStart(BusProbe probe, bool answered) { AtStart() = StartAnswer{std::move(probe), answered}; }

bool BusRenewal::SessionBusAnswers()
{
    // Besides sparing the caller a wait, this keeps probe_ from being replaced while Attempt and
    // CheckAnswer work on it.
    if (trying_)
        return false;
    // The exchange empties the stored answer, so it counts for one call; later calls probe afresh.
    if (std::optional<StartAnswer> start = std::exchange(AtStart(), std::nullopt)) {
        probe_ = std::move(start->probe);
        if (start->answered)
            return true;
        qWarning("varnel broker: the session bus did not answer at start; trying again in the background");
        StartTrying();
        return false;
    }
    const std::chrono::milliseconds deadline = CurrentRenewalPolicy().answerDeadline;
    probe_ = ProbeBus(SessionBusAddress(), deadline);
    // get() uses the future up and leaves it invalid, which Attempt reads as no probe being out.
    // After a timeout it stays valid, and Attempt finds it.
    if (probe_.answers.wait_for(deadline) == std::future_status::ready && probe_.answers.get())
        return true;
    qWarning("varnel broker: the session bus does not answer; trying again in the background");
    StartTrying();
    return false;
}

void BusRenewal::FirstConnectionFailed()
{
    if (trying_)
        return;
    qWarning("varnel broker: the session bus refused the connection; trying again in the background");
    StartTrying();
}

void BusRenewal::Lost()
{
    if (trying_)
        return;
    qWarning("varnel broker: the session bus is gone; connecting again");
    // trying_ is set before the endpoint ends, so SessionBusAnswers returns false at once to
    // whatever runs in between.
    StartTrying();
    // Outside the lost connection's own delivery, since the endpoint unregisters from it.
    QTimer::singleShot(0, this, &BusRenewal::EndLostEndpoint);
}

void BusRenewal::StartTrying()
{
    const RenewalPolicy policy = CurrentRenewalPolicy();
    trying_ = true;
    interval_ = policy.firstInterval;
    next_.start(interval_);
    // Started once for each outage and not per attempt, so the time to the Lost report spans all
    // failed attempts.
    tell_.start(policy.tellAfter);
}

void BusRenewal::EndLostEndpoint()
{
    BusEndpoint::EndAfterBusLost();
    // The prefix limits closing to connections that ConnectAnew named; QtDBus's default one is
    // left alone.
    if (watchedName_.startsWith(kOwnConnection))
        QDBusConnection::disconnectFromBus(watchedName_);
}

void BusRenewal::Attempt()
{
    // A probe left behind in a connect() that never returned: no second one joins it.
    if (probe_.answers.valid() && !Ready(probe_.answers)) {
        Unanswered();
        return;
    }
    const std::chrono::milliseconds deadline = CurrentRenewalPolicy().answerDeadline;
    address_ = SessionBusAddress();
    probe_ = ProbeBus(address_, deadline);
    answerDue_ = Clock::now() + deadline;
    answerCheck_.start();
}

void BusRenewal::CheckAnswer()
{
    if (Ready(probe_.answers)) {
        answerCheck_.stop();
        if (!probe_.answers.get() || !ConnectAnew())
            Unanswered();
    } else if (Clock::now() >= answerDue_) {
        // The probe stays in probe_ when its time runs out. If it answers later, that answer is
        // not used: the next Attempt finds it ready and replaces it with a new probe.
        answerCheck_.stop();
        Unanswered();
    }
}

void BusRenewal::Unanswered()
{
    interval_ = NextRenewalInterval(interval_, CurrentRenewalPolicy());
    next_.start(interval_);
}

bool BusRenewal::ConnectAnew()
{
    // A failed try uses up its number too: if the connection ending in 1 fails, the next ends in
    // 2, so no name is used twice.
    const QString name = kOwnConnection + QString::number(++connections_);
    const QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(address_), name);
    if (!connection.isConnected() || !BusEndpoint::Renew(connection)) {
        QDBusConnection::disconnectFromBus(name);
        return false;
    }
    // Cleared before the Back report, so that a handler calling SessionBusAnswers is not turned
    // away. Stopping tell_ keeps a Lost report from following the reconnection.
    trying_ = false;
    tell_.stop();
    qWarning("varnel broker: on the session bus again as %s", qPrintable(connection.baseService()));
    if (std::exchange(told_, false))
        ReportBusChange(BusChange::Back);
    return true;
}

} // namespace varnel::remoting
