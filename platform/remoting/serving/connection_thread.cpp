#include "connection_thread.h"

#include <QDBusConnectionInterface>
#include <QMutexLocker>

#include <utility>

namespace varnel::remoting {

void ConnectionThread::Attach(const QDBusConnection& connection)
{
    QMutexLocker lock(&mutex_);
    anchor_ = connection.interface();
}

void ConnectionThread::Free(std::shared_ptr<QDBusMessage> held)
{
    QMutexLocker lock(&mutex_);
    if (anchor_)
        QMetaObject::invokeMethod(
            anchor_.data(), [held = std::move(held)]() mutable { held.reset(); }, Qt::QueuedConnection);
}

} // namespace varnel::remoting
