// bench_kit_transfer: a get and a put of the host's grid through varnel-client beside the
// same through the project's broker client (GetObject and late-bound get and put), against
// the image server (the host's real MyImage) on a private bus, at the host's own 619 x 450
// and at 8192 x 8192. Each put writes back the grid just got, unwritten: both clients then
// send the host's own sealed memory back. Prints one figure line per transfer.
#include "support/figure.h"

#include "broker/late_bound.h"
#include "remoting/get_object.h"
#include "broker/peer_process.h"
#include "client/published_grid.h"
#include "support/isolated_environment.h"

#include <varnel/picture.h>

#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace {

constexpr int kRuns = 30;

void Measure(int width, int height)
{
    varnel::test::ImageServer server;
    if (!varnel::test::PublishGrid(server, uint(width), uint(height))) {
        std::fprintf(stderr, "bench_kit_transfer: the image server refused\n");
        std::exit(1);
    }
    varnel::Picture picture = varnel::Picture::Find();
    const varnel::ComPtr<varnel::IDispatch> object = varnel::GetObject(u"Varnel.MyImage");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);

    const auto brokerGet = varnel::bench::Time([&] { varnel::GetProperty(*object, u"ImageData"); }, kRuns);
    const auto kitGet = varnel::bench::Time([&] { picture.Get(); }, kRuns);
    const varnel::Variant held = varnel::GetProperty(*object, u"ImageData");
    const auto brokerPut = varnel::bench::Time([&] { varnel::PutProperty(*object, u"ImageData", held); }, kRuns);
    const varnel::Grid grid = picture.Get();
    const auto kitPut = varnel::bench::Time([&] { picture.Put(grid); }, kRuns);

    varnel::bench::PrintFigure(("kit_get_" + size).c_str(), kitGet, ("broker_get_" + size).c_str(), brokerGet.median);
    varnel::bench::PrintFigure(("kit_put_" + size).c_str(), kitPut, ("broker_put_" + size).c_str(), brokerPut.median);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv); // the isolated environment is a GoogleTest one
    varnel::test::IsolatedEnvironment environment;
    QCoreApplication application(argc, argv);
    Measure(619, 450);
    Measure(8192, 8192);
    return 0;
}
