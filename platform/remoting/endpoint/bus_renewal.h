#pragma once

#include "remoting/connection/bus_probe.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <string>

namespace varnel::remoting {

// Keeps the process on the session bus when the bus daemon ends or restarts, or does not
// answer at start. QtDBus never reconnects a lost connection, so the endpoint is let go
// (its clients went with the bus, and with them their references); then, for as long as
// the process runs, the bus is probed at growing intervals (renewal_policy.h), off this
// thread, and handed to QtDBus once it answered; on that connection the process's
// registrations are published anew. ReportBusChange tells the program when the bus has
// stayed away a while, and when it is back after that.
class BusRenewal : public QObject {
    Q_OBJECT

public:
    // The application's, made on first use.
    static BusRenewal& Instance();

    // Watches connection, the current endpoint's, for its loss.
    void Watch(const QDBusConnection& connection);
    // Whether the session bus answers now, waiting for it up to the policy's deadline; when
    // it does not, the process tries again in the background and this answers false at once
    // until it is back. For the first connection, which QtDBus would wait for without end.
    bool SessionBusAnswers();
    // The first connection, made on the bus that answered, failed all the same (the bus went
    // since): the process tries again in the background, as after a loss.
    void FirstConnectionFailed();
    // The session bus was probed before the application was made, and answered or not: the
    // first connection takes that answer, and the probe's descriptor check, instead of
    // probing again. On a silent bus it starts the attempts at once, and no second probe
    // joins this one while it is left behind. Call before Instance().
    static void ProbedAtStart(BusProbe probe, bool answered);
    // The descriptor check of the probe that the current connection followed.
    std::shared_future<bool> ProbedDescriptorCheck() const { return probe_.passesDescriptors; }

private slots:
    void Lost();

private:
    explicit BusRenewal(QObject* parent);
    void StartTrying();
    void EndLostEndpoint();
    void Attempt();
    void CheckAnswer();
    void Unanswered();
    bool ConnectAnew();

    QString watchedName_;
    int connections_ = 0; // names our own connections apart
    bool trying_ = false;
    bool told_ = false;
    std::chrono::milliseconds interval_{};
    std::chrono::steady_clock::time_point answerDue_;
    std::string address_;
    BusProbe probe_; // answers is valid while a probe is out, answered or left behind
    QTimer next_;
    QTimer answerCheck_;
    QTimer tell_;
};

} // namespace varnel::remoting
