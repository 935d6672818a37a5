// What Plugin's two transfers cost when the host's bus is far away: Get Data (click to the
// plug-in's pixels) and Close & Transfer after Modify Image (click to the host's repaint), the
// plug-in on a virtual display reaching a real host through a relay that holds each direction
// back (as a link to another machine does, and like an ssh forward passing no descriptors),
// at 0, 20 and 80 ms round trip, on a bus on loopback TCP with ANONYMOUS authentication. Each
// time is also given in the round trips it amounts to beyond the same figure at 0 ms, and
// Close & Transfer's bytes to the bus beside the grid's. Each run starts a plug-in and clicks
// once it is on the bus, as a person's first click comes after the window showed.
// bench_plugin_round_trips [RUNS] prints tab-separated lines: for a time, figure, round trip
// ms, median ms, min, max, then round trips' median, min and max; for bytes, figure, round
// trip ms, min, max and the grid's bytes.
#include "screen_probe.h"
#include "timed_click.h"

#include "support/figure.h"

#include "end-to-end/round_trip_driver.h"
#include "end-to-end/sample_picture.h"
#include "support/link_relay.h"
#include "support/private_session_bus.h"
#include "support/temporary_data_home.h"

#include "broker/late_bound.h"
#include "remoting/get_object.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <signal.h>

#include <cstdio>
#include <map>
#include <set>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace varnel;
using namespace varnel::bench;
using namespace std::chrono_literals;
using varnel::test::LinkRelay;
using Clock = std::chrono::steady_clock;

constexpr int kRoundTripsMs[] = {0, 20, 80};
constexpr auto kBound = 20s;
const QString kPlugin = QStringLiteral("Plugin");

// What Close & Transfer puts: the plug-in's picture area and its extra column and row.
constexpr double kGridBytes = (593 + 1) * (377 + 1) * 4.0;

// The figures of one run of the plug-in.
struct PluginRun {
    double getData;
    double closeAndTransfer;
    double bytesSent;
};

struct Figures {
    std::vector<double> getData;
    std::vector<double> closeAndTransfer;
    std::vector<double> bytesSent;
};

double Required(std::optional<double> ms, const char* what)
{
    if (!ms)
        throw std::runtime_error(what);
    return *ms;
}

// A real host on the virtual display showing the sample picture, its grid kept to write back
// after each run.
class HostOnDisplay {
public:
    HostOnDisplay(e2e::RoundTripDriver& driver, ScreenProbe& probe, const QString& picture)
    {
        if (!driver.StartHost(e2e::HostProgram(), {picture}) || !driver.WaitForHostToShow(picture))
            throw std::runtime_error("the host did not show the picture: " + driver.error().toStdString());
        // Beside the plug-in, where the window system puts it, so that each shows all it paints.
        driver.PlaceHost({640, 0});
        // The host repaints for a plug-in's put only once Run Plugin has run; the plug-in it
        // starts, on the host's own bus, is not the one measured.
        if (!driver.RunPlugin())
            throw std::runtime_error("Run Plugin started no plug-in: " + driver.error().toStdString());
        kill(static_cast<pid_t>(driver.PluginProcess()), SIGTERM);
        if (!probe.WaitForWindowGone(kPlugin, kBound))
            throw std::runtime_error("the host's plug-in did not end");
        window_ = *probe.WaitForWindow(QStringLiteral("Varnel"), kBound);
        picture_ = std::make_unique<RegionShot>(probe.display(), window_, e2e::host_layout::kPicture);
        original_ = std::make_unique<RegionShot>(probe.display(), window_, e2e::host_layout::kPicture);
        scratch_ = std::make_unique<RegionShot>(probe.display(), window_, e2e::host_layout::kPicture);
        original_->Take();
        image_ = GetObject(u"Varnel.MyImage");
        grid_ = GetProperty(*image_, u"imagedata");
    }

    RegionShot& picture() { return *picture_; }
    RegionShot& scratch() { return *scratch_; }

    void Restore()
    {
        PutProperty(*image_, u"imagedata", grid_);
        if (!PollUntil([&] { return picture_->Take() && picture_->SameAs(*original_); }, kBound))
            throw std::runtime_error("the host did not show its picture again");
    }

private:
    WindowId window_ = 0;
    std::unique_ptr<RegionShot> picture_;
    std::unique_ptr<RegionShot> original_;
    std::unique_ptr<RegionShot> scratch_;
    ComPtr<IDispatch> image_;
    Variant grid_;
};

std::set<QString> UniqueNames()
{
    std::set<QString> names;
    for (const QString& name : QDBusConnection::sessionBus().interface()->registeredServiceNames().value())
        if (name.startsWith(QLatin1Char(':')))
            names.insert(name);
    return names;
}

// Waits until a connection made since known has stayed on the bus for longer than the
// plug-in's start-up probe, which says Hello and leaves one round trip later, stays. Over
// TCP the daemon cannot tell which process a connection is of.
bool ConnectedSince(const std::set<QString>& known, std::chrono::milliseconds roundTrip)
{
    const auto steady = 2 * roundTrip + 50ms;
    std::map<QString, Clock::time_point> firstSeen;
    return PollUntil(
        [&] {
            for (const QString& name : UniqueNames())
                if (!known.count(name) && Clock::now() - firstSeen.try_emplace(name, Clock::now()).first->second > steady)
                    return true;
            return false;
        },
        kBound);
}

// Starts a plug-in on the relay's bus and waits for its window, its first frame and its
// connection; the window.
WindowId StartPlugin(e2e::Desktop& desktop, ScreenProbe& probe, const LinkRelay& relay, std::chrono::milliseconds roundTrip,
                     QProcess*& process)
{
    const std::set<QString> known = UniqueNames();
    desktop.SetEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(relay.address()));
    process = &desktop.Start(e2e::PluginProgram(), {}, QFileInfo(e2e::PluginProgram()).absolutePath());
    const std::optional<WindowId> window = probe.WaitForWindow(kPlugin, kBound);
    if (!window)
        throw std::runtime_error("the plug-in's window did not appear");
    RegionShot picture(probe.display(), *window, e2e::plugin_layout::kPicture);
    if (!PollUntil([&] { return picture.Take() && !picture.AllBlack(); }, kBound))
        throw std::runtime_error("the plug-in's window never painted");
    if (!ConnectedSince(known, roundTrip))
        throw std::runtime_error("the plug-in did not connect to the bus");
    return *window;
}

PluginRun RunPlugin(e2e::Desktop& desktop, ScreenProbe& probe, HostOnDisplay& host, const LinkRelay& relay,
                    std::chrono::milliseconds roundTrip)
{
    QProcess* process = nullptr;
    const WindowId window = StartPlugin(desktop, probe, relay, roundTrip, process);
    RegionShot picture(probe.display(), window, e2e::plugin_layout::kPicture);
    RegionShot before(probe.display(), window, e2e::plugin_layout::kPicture);
    Settle(picture, before);
    PluginRun run{};
    run.getData = Required(TimedClick(probe, window, e2e::plugin_layout::kGetData, picture, before),
                           "Get Data painted nothing");
    Required(TimedClick(probe, window, e2e::plugin_layout::kModifyImage, picture, before), "Modify Image stamped nothing");
    const uint64_t sentBefore = relay.bytesToBus();
    run.closeAndTransfer = Required(TimedClick(probe, window, e2e::plugin_layout::kCloseAndTransfer, host.picture(),
                                               host.scratch()),
                                    "Close & Transfer did not repaint the host");
    if (!process->waitForFinished(static_cast<int>(std::chrono::milliseconds(kBound).count())))
        throw std::runtime_error("the plug-in did not end");
    run.bytesSent = static_cast<double>(relay.bytesToBus() - sentBefore);
    host.Restore();
    return run;
}

void PrintTimes(const char* figure, int roundTripMs, const std::vector<double>& times, double direct)
{
    const Timing timing = Summarise(times);
    std::vector<double> rounds;
    for (double ms : times)
        rounds.push_back(roundTripMs ? (ms - direct) / roundTripMs : 0);
    const Timing trips = Summarise(rounds);
    std::printf("%s, over a %d ms round trip\t%d\t%.1f\t%.1f\t%.1f\t%.2f\t%.2f\t%.2f\n", figure, roundTripMs,
                roundTripMs, timing.median, timing.min, timing.max, trips.median, trips.min, trips.max);
    std::fflush(stdout);
}

void PrintBytes(int roundTripMs, const std::vector<double>& bytes)
{
    const Timing sent = Summarise(bytes);
    std::printf("Plugin Close & Transfer, bytes to the bus, over a %d ms round trip\t%d\t%.0f\t%.0f\t%.0f\n",
                roundTripMs, roundTripMs, sent.min, sent.max, kGridBytes);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const auto bus = test::PrivateSessionBus::Start(test::BusTransport::LoopbackTcpAnonymous);
        const test::TemporaryDataHome dataHome;
        QCoreApplication application(argc, argv);
        const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
        QTemporaryDir folder;
        const QString picture = folder.filePath(QStringLiteral("sample.bmp"));
        e2e::MakeSamplePicture().save(picture, "BMP");
        e2e::RoundTripDriver driver(folder.filePath(QStringLiteral("shots")));
        if (!driver.ready())
            throw std::runtime_error("Xvfb did not start");
        ScreenProbe probe(driver.desktop().displayName());
        HostOnDisplay host(driver, probe, picture);
        Figures direct;
        for (int roundTripMs : kRoundTripsMs) {
            const std::chrono::milliseconds roundTrip(roundTripMs);
            const LinkRelay relay(bus->address(), LinkRelay::Listen::LoopbackTcp, roundTrip / 2);
            RunPlugin(driver.desktop(), probe, host, relay, roundTrip); // warm-up
            Figures figures;
            for (int run = 0; run < runs; ++run) {
                const PluginRun result = RunPlugin(driver.desktop(), probe, host, relay, roundTrip);
                figures.getData.push_back(result.getData);
                figures.closeAndTransfer.push_back(result.closeAndTransfer);
                figures.bytesSent.push_back(result.bytesSent);
            }
            if (roundTripMs == 0)
                direct = figures;
            PrintTimes("Plugin Get Data, click to pixels", roundTripMs, figures.getData,
                       Summarise(direct.getData).median);
            PrintTimes("Plugin Close & Transfer, click to the host's repaint", roundTripMs, figures.closeAndTransfer,
                       Summarise(direct.closeAndTransfer).median);
            PrintBytes(roundTripMs, figures.bytesSent);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_plugin_round_trips: %s\n", error.what());
        return 1;
    }
    return 0;
}
