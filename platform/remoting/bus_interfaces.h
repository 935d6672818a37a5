#pragma once

#include "broker/unknown.h"

#include <string>
#include <vector>

namespace varnel::remoting {

// An interface of ours as a path's introspection shows it: its name and its <interface>
// element. The standard org.freedesktop.DBus interfaces that every path answers are left
// out, the Properties interface too.
struct BusInterface {
    std::string name;
    std::string xml;
};

// What the path of an exported object serves: the object's own interface and that of its
// events (from its type information), and org.varnel.Broker.Dispatch.
std::vector<BusInterface> ObjectBusInterfaces(IDispatch* object);
// What /org/varnel/RunningObjectTable serves.
std::vector<BusInterface> RunningObjectTableBusInterfaces();

} // namespace varnel::remoting
