#pragma once

#include "broker/guid.h"
#include "broker/unknown.h"
#include "broker/variant.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace varnel::remoting {

struct PropertyDescription {
    std::string name;
    // The D-Bus type of the value inside the Properties interface's variant.
    QString signature;
    bool readable = false;
    bool writable = false;
};

struct EventDescription {
    DISPID id = DISPID_UNKNOWN;
    std::string name;
};

// The object's source interface: where its events come from, and the bus interface that
// carries them as signals without arguments.
struct SourceDescription {
    IID iid;
    QString name;
    std::vector<EventDescription> events;
};

// An object's own interface as the bus shows it: its name, its properties and its
// events. Methods are reached through the generic Dispatch interface.
struct InterfaceDescription {
    QString name;
    std::vector<PropertyDescription> properties;
    std::optional<SourceDescription> source;

    const PropertyDescription* Find(const QString& property) const;
    // The names of every readable property: what an event invalidates.
    QStringList Readable() const;
};

// Read from the type information the object hands out through IDispatch::GetTypeInfo,
// the same data that drives its dispatch; the source interface is the one its class
// names as its default source. A property's D-Bus type is that of the wire form of its
// declared type; the object is asked when the declaration alone does not say (a VARIANT).
// Empty when it hands out no type information.
std::optional<InterfaceDescription> DescribeInterface(IDispatch* object);

// The DISPID of every member of the object's interface by its name, as its type information
// gives them (what GetIDsOfNames answers for one name); empty without type information.
QMap<QString, int> MemberIds(IDispatch* object);

// One <interface> element of an introspection document, and the interface it describes.
struct InterfaceElement {
    QString name;
    QString xml;
};

// The interfaces of an exported object apart from the standard ones that every path
// answers, in the order its document lists them: its own and its events' (when it has type
// information), org.freedesktop.DBus.Properties, org.varnel.Broker.Dispatch.
std::vector<InterfaceElement> ObjectInterfaceElements(const std::optional<InterfaceDescription>& description);

// The introspection document of an exported object: its own interface and its events
// (when it has type information), org.varnel.Broker.Dispatch, and the standard
// interfaces it answers.
QString ObjectIntrospection(const std::optional<InterfaceDescription>& description);
// The document of a node with the given interfaces (<interface> elements) and children.
QString NodeIntrospection(const QString& interfaces, const QStringList& children);
// Every interface ObjectIntrospection lists.
QStringList ObjectInterfaces(const std::optional<InterfaceDescription>& description);

} // namespace varnel::remoting
