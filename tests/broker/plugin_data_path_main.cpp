// A client that does what Plugin's Close & Transfer does to the newest Varnel.MyImage
// through the broker's proxy: gets ImageData twice, stamps it (stamped_grid.h) into a grid
// of WIDTH x HEIGHT cells, and puts that back. With "another-writer", a raw Set of another
// picture reaches the host between the gets and the put, as another program's write
// would. It prints "got" before the put and the put's HRESULT after it.

#include "stamped_grid.h"

#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "remoting/connection/blocking_call.h"
#include "remoting/get_object.h"
#include "runtime/runtime_error.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace varnel;

namespace {

PixelGrid StampedCopy(const PixelGrid& got, int32_t width, int32_t height)
{
    PixelGrid put = PixelGrid::Allocate(width - 1, height - 1);
    for (int32_t y = 0; y < std::min(height, got.UpperBound(2) + 1); ++y)
        for (int32_t x = 0; x < std::min(width, got.UpperBound(1) + 1); ++x)
            put.Set(x, y, test::Stamped(got.At(x, y), x, y));
    return put;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: plugin_data_path WIDTH HEIGHT [another-writer]\n");
        return 2;
    }
    remoting::SetCallTimeout(std::chrono::seconds(5));
    HRESULT hr = S_OK;
    try {
        const ComPtr<IDispatch> image = GetObject(u"Varnel.MyImage");
        Variant first = GetProperty(*image, u"ImageData");
        const PixelGrid got = PixelGrid::TakeFromVariant(first);
        Variant second = GetProperty(*image, u"ImageData");
        const PixelGrid put = StampedCopy(got, std::atoi(argv[1]), std::atoi(argv[2]));
        if (argc > 3 && std::strcmp(argv[3], "another-writer") == 0) {
            const ComPtr<IDispatch> other = GetObject(u"Varnel.MyImage");
            PutProperty(*other, u"ImageData", PixelGrid::Allocate(9, 9).ToVariant());
        }
        std::printf("got\n");
        std::fflush(stdout);
        PutProperty(*image, u"ImageData", put.ToVariant());
    } catch (const RuntimeError& error) {
        hr = error.number();
    }
    std::printf("0x%08X\n", static_cast<unsigned>(hr));
    return 0;
}
