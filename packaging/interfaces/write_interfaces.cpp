// Writes the D-Bus interfaces of the host's objects, one file per interface as
// /usr/share/dbus-1/interfaces keeps them, from the code that answers Introspect: a MyImage
// holding a grid (its ImageData's type is the grid's wire form) and the running-object table.
//   write_interfaces FOLDER
// Run with a class registry that has no Varnel.MyImage, so that the object stays unpublished.
#include "host/my_image.h"

#include "broker/pixel_grid.h"
#include "remoting/bus_interfaces.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    using namespace varnel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_interfaces FOLDER\n");
        return 2;
    }
    const ComPtr<MyImage> image = MyImage::Create();
    Variant grid = PixelGrid::Allocate(2, 2).ToVariant();
    if (FAILED(image->put_ImageData(&grid))) {
        std::fprintf(stderr, "write_interfaces: MyImage refused a grid\n");
        return 1;
    }
    auto interfaces = remoting::ObjectBusInterfaces(image.get());
    for (auto& table : remoting::RunningObjectTableBusInterfaces())
        interfaces.push_back(std::move(table));
    for (const remoting::BusInterface& interface : interfaces) {
        const std::string file = std::string(argv[1]) + "/" + interface.name + ".xml";
        std::ofstream out(file);
        out << "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
            << "<node>\n" << interface.xml << "</node>\n";
        if (!out.flush()) {
            std::perror(file.c_str());
            return 1;
        }
    }
}
