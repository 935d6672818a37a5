/*
 * Turns two D-Bus sources into two callbacks: property signals of one object, filtered by name,
 * run changed_, and the loss of the service's owner runs gone_. The constructor does the
 * subscribing and the destructor takes the signal subscription back.
 */
#include "change_watch.h"

#include "remoting/connection/blocking_call.h"
#include "remoting/wire/names_and_paths.h"

#include <QDBusArgument>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <utility>

namespace varnel::remoting {
namespace {

const QString kPropertiesChanged = QStringLiteral("PropertiesChanged");

} // namespace

ChangeWatch::ChangeWatch(QDBusConnection connection, QString service, QString path, QString property,
                         std::function<void()> changed, std::function<void()> gone)
    : connection_(std::move(connection)), service_(std::move(service)), path_(std::move(path)),
      property_(std::move(property)), changed_(std::move(changed)), gone_(std::move(gone))
{
    // The owner is watched before it is asked for, so a process that leaves at any moment
    // is noticed.
    ownerWatch_ = new QDBusServiceWatcher(service_, connection_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(ownerWatch_, &QDBusServiceWatcher::serviceUnregistered, this, &ChangeWatch::ReportGone);
    subscribed_ = connection_.connect(service_, path_, kPropertiesInterface, kPropertiesChanged, this,
                                      SLOT(OnPropertiesChanged(QDBusMessage)));
    // Anything but a clear yes counts as gone. The report is queued so that gone_ does not run
    // inside the constructor, before the caller has the object.
    if (NameHasOwner(connection_, service_) != true)
        QMetaObject::invokeMethod(this, &ChangeWatch::ReportGone, Qt::QueuedConnection);
}

ChangeWatch::~ChangeWatch()
{
    if (subscribed_)
        connection_.disconnect(service_, path_, kPropertiesInterface, kPropertiesChanged, this,
                               SLOT(OnPropertiesChanged(QDBusMessage)));
}

void ChangeWatch::ReportGone()
{
    // The watcher and the constructor's queued call may both report the same departure. The flag
    // is set before gone_ runs, so a nested call stops here as well.
    if (std::exchange(goneReported_, true))
        return;
    if (gone_)
        gone_();
}

void ChangeWatch::OnPropertiesChanged(const QDBusMessage& message)
{
    if (NamesProperty(message) && changed_)
        changed_();
}

bool ChangeWatch::NamesProperty(const QDBusMessage& message) const
{
    // The signature guarantees the three arguments read below by index: an interface name, a map
    // of new values and a list of invalidated names.
    if (message.signature() != QLatin1String("sa{sv}as"))
        return false;
    const QVariantMap values = qdbus_cast<QVariantMap>(message.arguments().at(1));
    const QStringList invalidated = message.arguments().at(2).toStringList();
    // A watch on "Value" also matches a signal that names "value".
    const auto same = [this](const QString& name) { return name.compare(property_, Qt::CaseInsensitive) == 0; };
    return std::any_of(values.keyBegin(), values.keyEnd(), same) ||
           std::any_of(invalidated.begin(), invalidated.end(), same);
}

} // namespace varnel::remoting
