// What a client costs from its start to its exit when its bus is far away: varnel-image
// info, get and put of the host's 619 x 450 grid through a relay that holds each direction
// back (as a link to another machine does, and like an ssh forward passing no
// descriptors), at 0, 20 and 80 ms round trip, on a bus on loopback TCP with ANONYMOUS
// authentication, the fewest round trips a connection can take. Each time is also given in
// the round trips it amounts to beyond the same run at 0 ms. bench_round_trips
// [PROGRAM_FOLDER] [RUNS] prints one tab-separated line per command and delay: figure, round
// trip ms, median ms, min, max, then round trips' median, min and max.
#include "host_on_bus.h"

#include "support/figure.h"

#include "support/link_relay.h"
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
using varnel::test::LinkRelay;
using varnel::test::PrivateSessionBus;

constexpr int kRoundTripsMs[] = {0, 20, 80};

struct Command {
    const char* name;
    QStringList arguments;
};

// The times of runs of command through a relay of that round trip.
std::vector<double> Times(HostOnBus& host, const std::string& bus, const QString& client, const Command& command,
                          int roundTripMs, int runs)
{
    const LinkRelay relay(bus, LinkRelay::Listen::LoopbackTcp, std::chrono::milliseconds(roundTripMs / 2));
    const auto run = [&] {
        if (!host.Run(client, command.arguments, relay.address()))
            throw std::runtime_error(std::string("varnel-image ") + command.name + " failed");
    };
    run();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(MsOf(run));
    return times;
}

void Print(const Command& command, int roundTripMs, const std::vector<double>& times, double direct)
{
    const Timing timing = Summarise(times);
    std::vector<double> rounds;
    for (double ms : times)
        rounds.push_back(roundTripMs ? (ms - direct) / roundTripMs : 0);
    const Timing trips = Summarise(rounds);
    std::printf("varnel-image %s, whole process, over a %d ms round trip\t%d\t%.1f\t%.1f\t%.1f\t%.2f\t%.2f\t%.2f\n",
                command.name, roundTripMs, roundTripMs, timing.median, timing.min, timing.max, trips.median, trips.min,
                trips.max);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const auto bus = PrivateSessionBus::Start(BusTransport::LoopbackTcpAnonymous);
        const varnel::test::TemporaryDataHome dataHome;
        QCoreApplication application(argc, argv);
        const QDir programs(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VARNEL_BIN_DIR));
        const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
        const QString client = programs.filePath(QStringLiteral("varnel-image"));
        const BenchPictures pictures;
        const QString& opened = pictures.opened;
        const QString& small = pictures.small;

        HostOnBus host(bus->address(), programs.path(), opened);
        host.WaitUntilServing(client);
        const Command commands[] = {{"info", {QStringLiteral("info")}},
                                    {"get", {QStringLiteral("get"), pictures.folder.filePath(QStringLiteral("got.png"))}},
                                    {"put", {QStringLiteral("put"), small}}};
        for (const Command& command : commands) {
            double direct = 0;
            for (int roundTripMs : kRoundTripsMs) {
                const std::vector<double> times = Times(host, bus->address(), client, command, roundTripMs, runs);
                if (roundTripMs == 0)
                    direct = Summarise(times).median;
                Print(command, roundTripMs, times, direct);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_round_trips: %s\n", error.what());
        return 1;
    }
    return 0;
}
