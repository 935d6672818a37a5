#pragma once

#include "broker/unknown.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace varnel::remoting {

struct PropertyDescription {
    std::string name;
    bool readable = false;
    bool writable = false;
};

// An object's own interface as the bus shows it: its name and its properties, each of
// D-Bus type "v". Methods are reached through the generic Dispatch interface.
struct InterfaceDescription {
    QString name;
    std::vector<PropertyDescription> properties;

    const PropertyDescription* Find(const QString& property) const;
};

// Read from the type information the object hands out through IDispatch::GetTypeInfo,
// the same data that drives its dispatch. Empty when it hands out none.
std::optional<InterfaceDescription> DescribeInterface(IDispatch* object);

// The <interface> elements of an exported object: its own interface (when it has one)
// and org.varnel.Broker.Dispatch. QtDBus adds the standard interfaces around them.
QString IntrospectionXml(const std::optional<InterfaceDescription>& description);

} // namespace varnel::remoting
