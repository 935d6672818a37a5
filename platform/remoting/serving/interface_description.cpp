/*
 * Builds a description of an exported object from its type information and writes it out as D-Bus
 * introspection XML. DescribeInterface merges the accessors of each property into one entry and
 * looks through the type library for the class that names the object's event source. The resulting
 * InterfaceDescription feeds the rest: ObjectInterfaceElements renders it as interface elements,
 * ObjectIntrospection joins these, and NodeIntrospection wraps them in a complete document. An
 * object without type information still gets a document, with the generic Dispatch interface and
 * the standard ones.
 */
#include "interface_description.h"

#include "dispatch_stub.h"
#include "remoting/wire/names_and_paths.h"

#include "broker/com_ptr.h"
#include "broker/type_library.h"

namespace varnel::remoting {
namespace {

// This text is written by hand and must agree with what the answering code decodes and returns:
// Invoke, for example, takes a DISPID (i), flags (q) and an array of variants (av), and gives back
// one variant.
const char* const kDispatchInterfaceXml =
    "  <interface name=\"org.varnel.Broker.Dispatch\">\n"
    "    <method name=\"GetIDsOfNames\">\n"
    "      <arg name=\"names\" type=\"as\" direction=\"in\"/>\n"
    "      <arg name=\"dispids\" type=\"ai\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Invoke\">\n"
    "      <arg name=\"dispid\" type=\"i\" direction=\"in\"/>\n"
    "      <arg name=\"flags\" type=\"q\" direction=\"in\"/>\n"
    "      <arg name=\"arguments\" type=\"av\" direction=\"in\"/>\n"
    "      <arg name=\"result\" type=\"v\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Release\"/>\n"
    "    <method name=\"PutChanges\">\n"
    "      <arg name=\"dispid\" type=\"i\" direction=\"in\"/>\n"
    "      <arg name=\"base\" type=\"t\" direction=\"in\"/>\n"
    "      <arg name=\"changes\" type=\"(qa(iu)ay)\" direction=\"in\"/>\n"
    "    </method>\n"
    "  </interface>\n";

// The arguments of PropertiesChanged are listed in the order SendEvent appends them: interface
// name, changed values, invalidated names. A change to one needs the same change to the other.
const char* const kPropertiesInterfaceXml =
    "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
    "    <method name=\"Get\">\n"
    "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Set\">\n"
    "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n"
    "    </method>\n"
    "    <method name=\"GetAll\">\n"
    "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
    "      <arg name=\"values\" type=\"a{sv}\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <signal name=\"PropertiesChanged\">\n"
    "      <arg name=\"interface_name\" type=\"s\"/>\n"
    "      <arg name=\"changed_properties\" type=\"a{sv}\"/>\n"
    "      <arg name=\"invalidated_properties\" type=\"as\"/>\n"
    "    </signal>\n"
    "  </interface>\n";

// Answered by QtDBus for every path of the connection.
const char* const kStandardInterfacesXml =
    "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "    <method name=\"Introspect\">\n"
    "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
    "    <method name=\"Ping\"/>\n"
    "    <method name=\"GetMachineId\">\n"
    "      <arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n";

// NodeIntrospection puts this first, because XML allows a document type declaration only before
// the root element.
const char* const kDoctype = "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n";

// Finds the property of that name or appends a new one, neither readable nor writable yet. The
// reference is good only until the next append, which may move the vector's elements.
PropertyDescription& Entry(std::vector<PropertyDescription>& properties, const std::string& name)
{
    for (PropertyDescription& property : properties)
        if (property.name == name)
            return property;
    return properties.emplace_back(PropertyDescription{name, {}});
}

QString Access(const PropertyDescription& property)
{
    if (property.readable && property.writable)
        return QStringLiteral("readwrite");
    // A property that is not readable is reported as write-only. That holds because
    // DescribeInterface sets at least one of the two flags on each entry it creates.
    return property.readable ? QStringLiteral("read") : QStringLiteral("write");
}

// The type a property member declares: what its get returns, or what its put takes.
VARTYPE DeclaredType(const MemberInfo& member)
{
    // A get is recognised by its result type. A put has none, so its last parameter, the new
    // value, decides: for a put taking an index and then a value, the value's type is returned.
    // The by-reference flag is masked off, so a value passed by reference counts as its plain
    // type.
    if (member.result != VT_EMPTY)
        return member.result;
    if (member.parameters.empty())
        return VT_EMPTY;
    return static_cast<VARTYPE>(member.parameters.back().type & ~VT_BYREF);
}

// The default source interface of the class whose default interface is `type`.
const TypeInfoData* SourceOf(const TypeLibraryData& library, const std::string& type)
{
    // A class qualifies only if it has the type as its default, non-source interface and also
    // names a default source. One that meets just the first condition is passed over and the
    // search goes on, so the first class in library order that meets both decides. The result is
    // null when there is none.
    for (const TypeInfoData& candidate : library.types) {
        if (candidate.kind != TypeKind::CoClass)
            continue;
        bool implementsType = false;
        const ImplementedInterface* source = nullptr;
        for (const ImplementedInterface& implemented : candidate.implemented) {
            implementsType = implementsType || (implemented.name == type && implemented.isDefault && !implemented.isSource);
            if (implemented.isSource && implemented.isDefault)
                source = &implemented;
        }
        if (implementsType && source)
            return FindType(library, source->name);
    }
    return nullptr;
}

std::optional<SourceDescription> DescribeSource(const TypeLibraryData& library, const std::string& type)
{
    const TypeInfoData* source = SourceOf(library, type);
    if (!source)
        return std::nullopt;
    SourceDescription description{source->guid, TypedInterfaceName(library.name, source->name), {}};
    // Only methods of the source interface become events; a property declared there gets no signal
    // and no handler.
    for (const MemberInfo& member : source->members)
        if (member.kind == InvokeKind::Method)
            description.events.push_back({member.id, member.name});
    return description;
}

QString OwnInterfaceXml(const InterfaceDescription& description)
{
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(description.name);
    // Events invalidate the properties: a watcher is told, and reads only if it wants to.
    for (const PropertyDescription& property : description.properties)
        xml += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"%3\">\n"
                              "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                              "value=\"invalidates\"/>\n"
                              "    </property>\n")
                   .arg(QString::fromStdString(property.name), property.signature, Access(property));
    return xml + QStringLiteral("  </interface>\n");
}

QString SourceInterfaceXml(const SourceDescription& source)
{
    // The signal elements list no arguments, which matches SendEvent: it sends the event's signal
    // with an empty argument list.
    QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(source.name);
    for (const EventDescription& event : source.events)
        xml += QStringLiteral("    <signal name=\"%1\"/>\n").arg(QString::fromStdString(event.name));
    return xml + QStringLiteral("  </interface>\n");
}

} // namespace

const PropertyDescription* InterfaceDescription::Find(const QString& property) const
{
    // Names are compared exactly, including case, so a caller must spell a property as the type
    // information does.
    const std::string wanted = property.toStdString();
    for (const PropertyDescription& entry : properties)
        if (entry.name == wanted)
            return &entry;
    return nullptr;
}

QStringList InterfaceDescription::Readable() const
{
    QStringList names;
    for (const PropertyDescription& property : properties)
        if (property.readable)
            names.append(QString::fromStdString(property.name));
    return names;
}

std::optional<InterfaceDescription> DescribeInterface(IDispatch* object)
{
    // Each failure on the way to the type information gives an empty result instead of an error,
    // and callers then treat the object as one reachable through Dispatch alone.
    uint32_t count = 0;
    if (!object || FAILED(object->GetTypeInfoCount(&count)) || count == 0)
        return std::nullopt;
    ComPtr<ITypeInfo> info;
    if (FAILED(object->GetTypeInfo(0, LOCALE_NEUTRAL, info.put())) || !info)
        return std::nullopt;
    const TypeInfoData& type = info->Type();
    InterfaceDescription description{TypedInterfaceName(info->Library().name, type.name), {},
                                     DescribeSource(info->Library(), type.name)};
    for (const MemberInfo& member : type.members) {
        if (member.kind == InvokeKind::Method)
            continue;
        // A get and a put of the same name are separate members but share one entry: a get and a
        // put both called Width give one property with access "readwrite".
        PropertyDescription& property = Entry(description.properties, member.name);
        // The first accessor that yields a signature settles it. Later ones skip the call, which
        // for a VARIANT may have to ask the object for its current value.
        if (property.signature.isEmpty())
            property.signature = CarriedSignature(object, member.name, DeclaredType(member));
        // Methods were skipped above, so each kind other than a get counts here as a way to write
        // the property.
        if (member.kind == InvokeKind::PropertyGet)
            property.readable = true;
        else
            property.writable = true;
    }
    return description;
}

std::vector<InterfaceElement> ObjectInterfaceElements(const std::optional<InterfaceDescription>& description)
{
    std::vector<InterfaceElement> elements;
    if (description) {
        elements.push_back({description->name, OwnInterfaceXml(*description)});
        if (description->source)
            elements.push_back({description->source->name, SourceInterfaceXml(*description->source)});
        // Properties is listed only along with a description, since answering Get, Set and GetAll
        // requires one to look names up in.
        elements.push_back({kPropertiesInterface, QLatin1String(kPropertiesInterfaceXml)});
    }
    elements.push_back({kDispatchInterface, QLatin1String(kDispatchInterfaceXml)});
    return elements;
}

QString ObjectIntrospection(const std::optional<InterfaceDescription>& description)
{
    QString interfaces;
    for (const InterfaceElement& element : ObjectInterfaceElements(description))
        interfaces += element.xml;
    // An object's document lists no child nodes. The standard interfaces are not among the
    // elements joined here, because NodeIntrospection adds them to each document.
    return NodeIntrospection(interfaces, {});
}

QString NodeIntrospection(const QString& interfaces, const QStringList& children)
{
    QString xml = QLatin1String(kDoctype) + QStringLiteral("<node>\n") + interfaces + QLatin1String(kStandardInterfacesXml);
    // A child appears by name alone, as an empty node element; a reader has to introspect the
    // child's own path to learn its interfaces.
    for (const QString& child : children)
        xml += QStringLiteral("  <node name=\"%1\"/>\n").arg(child);
    return xml + QStringLiteral("</node>\n");
}

QStringList ObjectInterfaces(const std::optional<InterfaceDescription>& description)
{
    // This list is kept separately from ObjectInterfaceElements and the standard XML, so an
    // interface added there must be added here too. It has three names without a description, five
    // with one, and six when there is also an event source.
    QStringList names{kDispatchInterface, kIntrospectableInterface, kPeerInterface};
    if (description) {
        names << description->name << kPropertiesInterface;
        if (description->source)
            names << description->source->name;
    }
    return names;
}

} // namespace varnel::remoting
