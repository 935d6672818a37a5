// A client process that looks up the newest object of a class and holds the reference
// until it is killed. It prints "holding" once it holds one.

#include "broker/variant.h"
#include "remoting/running_object_table.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const auto clsid = argc == 2 ? varnel::GUID::Parse(argv[1]) : std::nullopt;
    if (!clsid) {
        std::fprintf(stderr, "usage: image_client {CLSID}\n");
        return 2;
    }
    varnel::ComPtr<varnel::IUnknown> object;
    const varnel::HRESULT hr = varnel::GetActiveObject(*clsid, nullptr, object.put());
    if (varnel::FAILED(hr)) {
        std::fprintf(stderr, "image_client: lookup failed: 0x%08X\n", static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    return application.exec();
}
