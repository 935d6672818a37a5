/*
 * Turns an object's type information into the introspection text that D-Bus clients read.
 * DescribeInterface walks the type's members once and folds the getters and putters of one name
 * into a single property entry; IntrospectionXml writes those entries as XML and appends the fixed
 * Dispatch interface. The description is plain data with no pointer back to the object, so it can
 * be kept and searched with Find after the object's interfaces are let go.
 */
#include "interface_xml.h"

#include "bus_names.h"

#include "broker/com_ptr.h"
#include "broker/type_library.h"

namespace varnel::remoting {
namespace {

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
    "  </interface>\n";

// The reference points into the vector and is good only until another entry is added;
// DescribeInterface finishes with one member before it asks for the next.
PropertyDescription& Entry(std::vector<PropertyDescription>& properties, const std::string& name)
{
    for (PropertyDescription& property : properties)
        if (property.name == name)
            return property;
    return properties.emplace_back(PropertyDescription{name});
}

// "write" is simply what remains when a property is not readable: DescribeInterface sets at least
// one of the two flags on each entry it makes.
QString Access(const PropertyDescription& property)
{
    if (property.readable && property.writable)
        return QStringLiteral("readwrite");
    return property.readable ? QStringLiteral("read") : QStringLiteral("write");
}

} // namespace

// The match is exact, case included. The pointer leads into properties, so it lasts only while
// that vector is left alone.
const PropertyDescription* InterfaceDescription::Find(const QString& property) const
{
    const std::string wanted = property.toStdString();
    for (const PropertyDescription& entry : properties)
        if (entry.name == wanted)
            return &entry;
    return nullptr;
}

std::optional<InterfaceDescription> DescribeInterface(IDispatch* object)
{
    uint32_t count = 0;
    if (!object || FAILED(object->GetTypeInfoCount(&count)) || count == 0)
        return std::nullopt;
    ComPtr<ITypeInfo> info;
    if (FAILED(object->GetTypeInfo(0, LOCALE_NEUTRAL, info.put())) || !info)
        return std::nullopt;
    const TypeInfoData& type = info->Type();
    InterfaceDescription description{TypedInterfaceName(info->Library().name, type.name), {}};
    for (const MemberInfo& member : type.members) {
        if (member.kind == InvokeKind::Method)
            continue;
        PropertyDescription& property = Entry(description.properties, member.name);
        // A type with a getter and a putter for Width passes here twice and ends with one entry,
        // "readwrite"; with the getter alone the entry stays "read".
        if (member.kind == InvokeKind::PropertyGet)
            property.readable = true;
        else
            property.writable = true;
    }
    return description;
}

QString IntrospectionXml(const std::optional<InterfaceDescription>& description)
{
    QString xml;
    if (description) {
        xml += QStringLiteral("  <interface name=\"%1\">\n").arg(description->name);
        // No PropertiesChanged is sent: the object's own event is its change notice.
        for (const PropertyDescription& property : description->properties)
            xml += QStringLiteral("    <property name=\"%1\" type=\"v\" access=\"%2\">\n"
                                  "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                                  "value=\"false\"/>\n"
                                  "    </property>\n")
                       .arg(QString::fromStdString(property.name), Access(property));
        xml += QStringLiteral("  </interface>\n");
    }
    return xml + QLatin1String(kDispatchInterfaceXml);
}

} // namespace varnel::remoting
