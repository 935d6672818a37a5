/*
 * Turns the events an exported object raises into D-Bus signals. ConnectEventSignals registers one
 * handler for each event of the source interface and only then connects to the object. When an
 * event arrives, its handler passes what it captured to SendEvent, which sends the event's own
 * signal first and the property invalidation after it.
 */
#include "event_signals.h"

#include "remoting/wire/names_and_paths.h"

#include "runtime/runtime_error.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace varnel::remoting {
namespace {

void SendEvent(QDBusConnection connection, const QString& path, const InterfaceDescription& description,
               const QString& event)
{
    connection.send(QDBusMessage::createSignal(path, description.source->name, event));
    const QStringList invalidated = description.Readable();
    if (invalidated.isEmpty())
        return;
    QDBusMessage changed = QDBusMessage::createSignal(path, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
    // The empty map is the argument for changed values: properties are named only in the
    // invalidated list, so no getter of the object runs here.
    changed << description.name << QVariantMap() << invalidated;
    connection.send(changed);
}

} // namespace

std::unique_ptr<EventConnection> ConnectEventSignals(IUnknown* identity, const InterfaceDescription& description,
                                                     const QDBusConnection& connection, const QString& path)
{
    if (!description.source)
        return nullptr;
    auto events = std::make_unique<EventConnection>(description.source->iid);
    // Everything is captured by value, because the handlers run after this function has returned,
    // when its reference parameters may be gone.
    for (const EventDescription& event : description.source->events)
        events->OnEvent(event.id, [connection, path, description, name = QString::fromStdString(event.name)] {
            SendEvent(connection, path, description, name);
        });
    try {
        events->ConnectTo(identity);
    } catch (const RuntimeError&) {
        return nullptr;
    }
    return events;
}

} // namespace varnel::remoting
