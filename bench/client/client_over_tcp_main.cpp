// What a client costs from its start to its exit over a bus on loopback TCP (cookie
// authentication, no descriptors passing, so grids travel inline), beside the same run over
// a unix-socket bus, run by run in turn; each bus has a real host of its own on the
// offscreen platform. The clients: `varnel-image put` of a 2 x 1 picture, which reads and
// writes back the host's whole 619 x 450 grid; set_small_picture, a 2 x 1 Set, which is
// mostly the connection's set-up; then the same put into the 2 x 1 picture that the Set
// left. bench_client_over_tcp [PROGRAM_FOLDER] takes Varnel
// and varnel-image from PROGRAM_FOLDER (by default this build's) and prints one
// tab-separated line per figure: figure, median ms, min, max, the baseline's median ms.
#include "host_on_bus.h"

#include "support/figure.h"

#include "support/private_session_bus.h"
#include "support/temporary_data_home.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace varnel::bench;
using varnel::test::BusTransport;
using varnel::test::PrivateSessionBus;

constexpr int kRuns = 20;

// Times program's runs on both buses in turn; prints the TCP figure against the unix one.
void Compare(const char* figure, HostOnBus& overTcp, HostOnBus& overUnix, const QString& program,
             const QStringList& arguments)
{
    const auto run = [&](HostOnBus& host) {
        if (!host.Run(program, arguments))
            throw std::runtime_error(QDir(program).dirName().toStdString() + " failed");
    };
    run(overTcp);
    run(overUnix);
    std::vector<double> tcp;
    std::vector<double> unix;
    for (int round = 0; round < kRuns; ++round) {
        tcp.push_back(MsOf([&] { run(overTcp); }));
        unix.push_back(MsOf([&] { run(overUnix); }));
    }
    PrintNamedFigure(figure, Summarise(tcp), Summarise(unix).median);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // The TCP bus last: it points HOME at its keyring, which the clients of both read.
        const auto unixBus = PrivateSessionBus::Start(BusTransport::UnixSocket);
        const auto tcpBus = PrivateSessionBus::Start(BusTransport::LoopbackTcp);
        const varnel::test::TemporaryDataHome dataHome;
        QCoreApplication application(argc, argv);
        const QDir programs(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VARNEL_BIN_DIR));
        const QString client = programs.filePath(QStringLiteral("varnel-image"));
        const BenchPictures pictures;
        const QString& opened = pictures.opened;
        const QString& small = pictures.small;

        HostOnBus overUnix(unixBus->address(), programs.path(), opened);
        HostOnBus overTcp(tcpBus->address(), programs.path(), opened);
        overUnix.WaitUntilServing(client);
        overTcp.WaitUntilServing(client);
        Compare("varnel-image put of 2 × 1 into the host's 619 × 450 grid, over loopback TCP against a unix socket",
                overTcp, overUnix, client, {QStringLiteral("put"), small});
        Compare("a program's 2 × 1 Set, over loopback TCP against a unix socket", overTcp, overUnix,
                QStringLiteral(SET_SMALL_PICTURE), {});
        // The hosts now hold 2 x 1 pictures: the same put moves a grid of six values.
        Compare("varnel-image put of 2 × 1 into a host holding 2 × 1, over loopback TCP against a unix socket",
                overTcp, overUnix, client, {QStringLiteral("put"), small});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_client_over_tcp: %s\n", error.what());
        return 1;
    }
    return 0;
}
