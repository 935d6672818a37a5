#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>

class QDBusServiceWatcher;

namespace varnel::remoting {

// Listens for the PropertiesChanged signals of one object of another process and for
// that process leaving the bus. The callbacks run from this thread's event loop.
class ChangeWatch : public QObject {
    Q_OBJECT

public:
    // changed runs for each signal that names property (ignoring case) as changed or
    // invalidated; gone runs once, when service has no owner any more. valid() is false
    // when the bus refused the subscription.
    ChangeWatch(QDBusConnection connection, QString service, QString path, QString property,
                std::function<void()> changed, std::function<void()> gone);
    ~ChangeWatch() override;

    bool valid() const { return subscribed_; }

private slots:
    void OnPropertiesChanged(const QDBusMessage& message);

private:
    bool NamesProperty(const QDBusMessage& message) const;
    void ReportGone();

    QDBusConnection connection_;
    QString service_;
    QString path_;
    QString property_;
    std::function<void()> changed_;
    std::function<void()> gone_;
    QDBusServiceWatcher* ownerWatch_ = nullptr;
    bool subscribed_ = false;
    bool goneReported_ = false;
};

} // namespace varnel::remoting
