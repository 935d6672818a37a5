#pragma once

#include "remoting/serving/object_exporter.h"

#include "remoting/running_object_table.h"

#include <QDBusMessage>
#include <QObject>

namespace varnel::remoting {

// The <interface> element of org.varnel.Broker.RunningObjectTable, as its path's
// introspection gives it.
QString RunningObjectTableInterfaceXml();

// /org/varnel/RunningObjectTable, interface org.varnel.Broker.RunningObjectTable:
// Lookup(s class) -> o path, where class is a braced class identifier or a programmatic
// identifier ("Varnel.MyImage") of the class registry. Answers with this process's newest
// object of the class and takes the caller's reference in the same step, so the object
// cannot vanish between the lookup and the first call.
// LookupWithIds(s class) -> (o path, a{si} dispids): as Lookup, and the DISPID of every
// member of the object's interface by name, so that a caller asks GetIDsOfNames for none.
// List() -> a(ossust): every entry of this process, newest first (list_reply.h).
// GetObject(o path) -> o path: as Lookup, for the entry that List names at that path.
class LookupService : public QObject {
public:
    LookupService(ObjectExporter& exporter, QObject* parent);

    QString introspect() const;
    // The reply to a call for the lookup service's path.
    QDBusMessage Answer(const QDBusMessage& message);

    // This process's entries as List answers them, newest first, without their owner.
    std::vector<RunningObjectInfo> Entries();

private:
    QDBusMessage AnswerLookup(const QDBusMessage& message, bool withIds);
    QDBusMessage AnswerList(const QDBusMessage& message);
    QDBusMessage AnswerGetObject(const QDBusMessage& message);
    // Replies with the object's path, holding a reference for the caller.
    QDBusMessage HandOut(IUnknown* identity, const QDBusMessage& message);

    ObjectExporter& exporter_;
};

} // namespace varnel::remoting
