#include "bus_renewal.h"

#include "bus_endpoint.h"

#include "broker/bus_loss.h"

#include <chrono>

namespace varnel::remoting {
namespace {

// A session bus that restarts (a service manager restarts it at once) is back well within
// the 10 s these add up to.
constexpr std::chrono::milliseconds kRetryInterval(500);
constexpr int kAttempts = 20;

// Connections this process makes itself, named apart from QtDBus's default one.
const QString kOwnConnection = QStringLiteral("varnel-session-bus-");

} // namespace

BusRenewal::BusRenewal(QObject* parent) : QObject(parent)
{
    retry_.setInterval(kRetryInterval);
    connect(&retry_, &QTimer::timeout, this, &BusRenewal::TryToConnect);
}

void BusRenewal::Watch(const QDBusConnection& connection)
{
    watchedName_ = connection.name();
    // libdbus raises this local signal on the connection once its socket has closed.
    QDBusConnection(connection).connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                                        QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                                        this, SLOT(Lost()));
}

void BusRenewal::Lost()
{
    if (retry_.isActive())
        return;
    qWarning("varnel broker: the session bus is gone; connecting again");
    attempt_ = 0;
    retry_.start();
    // Outside the lost connection's own delivery, since the endpoint unregisters from it.
    QTimer::singleShot(0, this, &BusRenewal::LetGoOfEndpoint);
}

void BusRenewal::LetGoOfEndpoint()
{
    BusEndpoint::LetGo();
    if (watchedName_.startsWith(kOwnConnection))
        QDBusConnection::disconnectFromBus(watchedName_);
}

void BusRenewal::TryToConnect()
{
    const QString name = kOwnConnection + QString::number(++connections_);
    const QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (connection.isConnected() && BusEndpoint::Renew(connection)) {
        retry_.stop();
        qWarning("varnel broker: on the session bus again as %s", qPrintable(connection.baseService()));
        return;
    }
    QDBusConnection::disconnectFromBus(name);
    if (++attempt_ < kAttempts)
        return;
    retry_.stop();
    ReportBusLoss();
}

} // namespace varnel::remoting
