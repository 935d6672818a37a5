#pragma once

#include "incoming_calls.h"
#include "object_exporter.h"

#include <QDBusVirtualObject>

namespace varnel::remoting {

// /org/varnel/RunningObjectTable, interface org.varnel.Broker.RunningObjectTable:
// Lookup(s class) -> o path, where class is a braced class identifier or a programmatic
// identifier ("Varnel.MyImage") of the class registry. Answers with this process's newest
// object of the class and takes the caller's reference in the same step, so the object
// cannot vanish between the lookup and the first call.
class LookupService : public QDBusVirtualObject {
public:
    LookupService(ObjectExporter& exporter, IncomingCalls& calls, QObject* parent);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QDBusMessage Answer(const QDBusMessage& message);
    QDBusMessage AnswerLookup(const QDBusMessage& message);

    ObjectExporter& exporter_;
    IncomingCalls& calls_;
};

} // namespace varnel::remoting
