// Inline gets and puts of the real host's grid over a bus on loopback TCP (cookie
// authentication, no descriptors passing, so the grid travels in the message as
// (qa(iu)ay)), at the host's own 619 x 450 and at 2048 x 2048: through the broker's proxy
// (GetObject, late-bound get and put, as Plugin calls) and through varnel-client (as
// varnel-image calls), each beside the floor, a plain libdbus client and server of the
// benchmark's own moving the same data block through the same daemon (plain_grid_pair.h),
// round by round in turn. The host runs on the offscreen platform; each put sends back the
// grid just got. bench_inline_transfer [PROGRAM_FOLDER] takes Varnel and varnel-image from
// PROGRAM_FOLDER (by default this build's) and prints one tab-separated line per figure:
// figure, median ms, min, max, the floor's median ms.
#include "host_on_bus.h"
#include "plain_grid_pair.h"

#include "support/figure.h"

#include "support/private_session_bus.h"
#include "support/temporary_data_home.h"

#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "remoting/get_object.h"

#include <varnel/picture.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace varnel;
using namespace varnel::bench;

constexpr int kRounds = 12;

// What one round times, in this order: each figure beside its floor.
struct Transfers {
    std::function<void()> floorGet, proxyGet, kitGet, floorPut, proxyPut, kitPut;
};

// A width x height grid put through proxy, so that the host holds it.
void HandToHost(IDispatch& proxy, int32_t width, int32_t height)
{
    PixelGrid grid = PixelGrid::Allocate(width - 1, height - 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            grid.Set(x, y, (x * 31) ^ y);
    PutProperty(proxy, u"ImageData", grid.ToVariant());
}

void Measure(const std::string& address, IDispatch& proxy, Picture& picture, int32_t width, int32_t height)
{
    HandToHost(proxy, width, height);
    PlainGridPair pair(address, uint32_t(width), uint32_t(height));
    const Variant got = GetProperty(proxy, u"ImageData");
    const Grid grid = picture.Get();
    if (grid.Width() != width || grid.Height() != height)
        throw std::runtime_error("the host does not hold the grid it was given");
    const Transfers transfers{[&] { pair.Get(); },
                              [&] { GetProperty(proxy, u"ImageData"); },
                              [&] { picture.Get(); },
                              [&] { pair.Put(); },
                              [&] { PutProperty(proxy, u"ImageData", got); },
                              [&] { picture.Put(grid); }};
    const std::vector<const std::function<void()>*> steps{&transfers.floorGet, &transfers.proxyGet, &transfers.kitGet,
                                                          &transfers.floorPut, &transfers.proxyPut, &transfers.kitPut};
    std::vector<std::vector<double>> ms(steps.size());
    for (const auto* step : steps)
        (*step)();
    for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < steps.size(); ++i)
            ms[i].push_back(MsOf(*steps[i]));
    const std::string size = std::to_string(width) + " × " + std::to_string(height);
    const std::string floor = " over loopback TCP, against a plain libdbus pair";
    const double floorGet = Summarise(ms[0]).median, floorPut = Summarise(ms[3]).median;
    PrintNamedFigure("inline get of " + size + " through the broker's proxy" + floor, Summarise(ms[1]), floorGet);
    PrintNamedFigure("inline get of " + size + " through varnel-client" + floor, Summarise(ms[2]), floorGet);
    PrintNamedFigure("inline put of " + size + " through the broker's proxy" + floor, Summarise(ms[4]), floorPut);
    PrintNamedFigure("inline put of " + size + " through varnel-client" + floor, Summarise(ms[5]), floorPut);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const auto bus = varnel::test::PrivateSessionBus::Start(varnel::test::BusTransport::LoopbackTcp);
        const varnel::test::TemporaryDataHome dataHome;
        QCoreApplication application(argc, argv);
        const QDir programs(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VARNEL_BIN_DIR));
        const auto host = HostOnBus::ServingSmallPicture(bus->address(), programs);
        const ComPtr<IDispatch> proxy = GetObject(u"Varnel.MyImage");
        Picture kit = Picture::Find();
        Measure(bus->address(), *proxy, kit, 619, 450);
        Measure(bus->address(), *proxy, kit, 2048, 2048);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_inline_transfer: %s\n", error.what());
        return 1;
    }
    return 0;
}
