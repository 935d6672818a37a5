// A client that reaches the newest Varnel.MyImage through the broker's proxy as Plugin
// does: Get Data reads ImageData by name twice, Close & Transfer puts the grid back. It
// prints the grid's upper bounds, then "put" once the put has returned; a failure's HRESULT
// on stderr and exit status 1.

#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "remoting/get_object.h"
#include "runtime/runtime_error.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    try {
        const varnel::ComPtr<varnel::IDispatch> image = varnel::GetObject(u"Varnel.MyImage");
        (void)varnel::GetProperty(*image, u"imagedata");
        varnel::Variant value = varnel::GetProperty(*image, u"imagedata");
        const varnel::PixelGrid grid = varnel::PixelGrid::TakeFromVariant(value);
        std::printf("%d x %d\n", grid.UpperBound(1), grid.UpperBound(2));
        varnel::PutProperty(*image, u"imagedata", grid.ToVariant());
        std::printf("put\n");
    } catch (const varnel::RuntimeError& error) {
        std::fprintf(stderr, "grid_round_trip: 0x%08X %s\n", static_cast<unsigned>(error.number()),
                     error.what());
        return 1;
    }
    return 0;
}
