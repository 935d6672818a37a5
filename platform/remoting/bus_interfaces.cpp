/*
 * Lists the interfaces of an object or of the running object table as standard strings, converted
 * from the Qt strings of their descriptions.
 */
#include "bus_interfaces.h"

#include "remoting/serving/interface_description.h"
#include "remoting/table/table_service.h"
#include "remoting/wire/names_and_paths.h"

namespace varnel::remoting {

std::vector<BusInterface> ObjectBusInterfaces(IDispatch* object)
{
    std::vector<BusInterface> interfaces;
    // The elements keep their order; an object described by the Properties interface alone gives
    // an empty list.
    for (const InterfaceElement& element : ObjectInterfaceElements(DescribeInterface(object)))
        if (element.name != kPropertiesInterface)
            interfaces.push_back({element.name.toStdString(), element.xml.toStdString()});
    return interfaces;
}

std::vector<BusInterface> RunningObjectTableBusInterfaces()
{
    return {{kRunningObjectTableInterface.toStdString(), RunningObjectTableInterfaceXml().toStdString()}};
}

} // namespace varnel::remoting
