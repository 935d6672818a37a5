// set_small_picture: what a small client of the broker does from start to exit, for
// bench_client_over_tcp to time: it finds the newest Varnel.MyImage and sets its picture to
// 2 x 1 pixels, a red one and a green one.
#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "remoting/get_object.h"
#include "runtime/runtime_error.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Two pixels and the filler column and row that every grid has.
    varnel::PixelGrid grid = varnel::PixelGrid::Allocate(2, 1);
    for (int32_t y = 0; y <= 1; ++y)
        for (int32_t x = 0; x <= 2; ++x)
            grid.Set(x, y, -1);
    grid.Set(0, 0, 0x0000FF);
    grid.Set(1, 0, 0x00FF00);
    try {
        varnel::PutProperty(*varnel::GetObject(u"Varnel.MyImage"), u"ImageData", grid.ToVariant());
    } catch (const varnel::RuntimeError& error) {
        std::fprintf(stderr, "set_small_picture: %s\n", error.what());
        return 1;
    }
    return 0;
}
