#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

namespace varnel::remoting {

// Keeps the process on the session bus when the bus daemon ends or restarts. QtDBus never
// reconnects a lost connection, so the endpoint is let go (its clients went with the bus,
// and with them their references), then a new connection is tried, a bounded number of
// times; on the first that succeeds the process's registrations are published anew. When
// none does, ReportBusLoss tells the program.
class BusRenewal : public QObject {
    Q_OBJECT

public:
    explicit BusRenewal(QObject* parent);
    // Watches connection, the current endpoint's, for its loss.
    void Watch(const QDBusConnection& connection);

private slots:
    void Lost();

private:
    void LetGoOfEndpoint();
    void TryToConnect();

    QString watchedName_;
    int attempt_ = 0;
    int connections_ = 0; // names our own connections apart
    QTimer retry_;
};

} // namespace varnel::remoting
