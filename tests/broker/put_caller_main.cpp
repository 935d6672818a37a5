// A client that hands a grid back to the newest Varnel.MyImage as Plugin does (a put by
// name through the broker's proxy), with the call timeout its argument gives (ms). It
// prints "found" once it holds the object, then, when the put has ended, its HRESULT.

#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "remoting/connection/blocking_call.h"
#include "remoting/get_object.h"
#include "runtime/runtime_error.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: put_caller TIMEOUT_MS\n");
        return 2;
    }
    varnel::remoting::SetCallTimeout(std::chrono::milliseconds(std::atoll(argv[1])));
    varnel::HRESULT hr = varnel::S_OK;
    try {
        const varnel::ComPtr<varnel::IDispatch> image = varnel::GetObject(u"Varnel.MyImage");
        std::printf("found\n");
        std::fflush(stdout);
        varnel::PutProperty(*image, u"imagedata", varnel::PixelGrid::Allocate(2, 2).ToVariant());
    } catch (const varnel::RuntimeError& error) {
        hr = error.number();
    }
    std::printf("0x%08X\n", static_cast<unsigned>(hr));
    return 0;
}
