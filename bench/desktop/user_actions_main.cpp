// Each user action of Varnel and its plug-in, from the button's release to the changed
// pixels on the screen of a private virtual display, beside the same action of the
// plain-Qt baseline on a display of its own, round by round in turn; then each program's
// start-up to its first frame and its peak resident memory.
// bench_user_actions BASELINE_BIN_FOLDER [ROUNDS]: one tab-separated sample per line.
#include "program_pair.h"
#include "sample_output.h"
#include "screen_probe.h"
#include "timed_click.h"

#include "end-to-end/round_trip_driver.h"
#include "end-to-end/sample_picture.h"
#include "support/private_session_bus.h"
#include "support/temporary_data_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace {

using namespace varnel;
using namespace varnel::bench;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kBound = 20s;
const QString kHost = QStringLiteral("Varnel");
const QString kPlugin = QStringLiteral("Plugin");

[[noreturn]] void Fail(const ProgramPair& pair, const char* what)
{
    throw std::runtime_error(std::string(pair.side()) + ": " + what);
}

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One session of one pair: its display, its host showing the picture, its plug-in's windows.
class Session {
public:
    explicit Session(ProgramPair& pair) : pair_(pair), probe_(pair.desktop().displayName())
    {
        if (!probe_.ready())
            Fail(pair_, "no connection to the virtual display");
    }
    // A plug-in that the host started outlives it; one left by a failed round ends here.
    ~Session()
    {
        if (const auto plugin = probe_.FindWindow(kPlugin))
            if (const pid_t pid = probe_.WindowPid(*plugin); pid > 0)
                kill(pid, SIGTERM);
    }

    // Process start to the first pixels of the window on screen; then its peak memory.
    void StartUp(const QString& title, const char* figure, const char* memoryFigure)
    {
        const auto start = Clock::now();
        QProcess& process = title == kHost ? pair_.StartHostAlone() : pair_.StartPluginAlone();
        const auto window = probe_.WaitForWindow(title, kBound);
        if (!window)
            Fail(pair_, "a started window did not appear");
        RegionShot shot(probe_.display(), *window, probe_.ClientRect(*window));
        if (!PollUntil([&] { return shot.Take() && !shot.AllBlack(); }, kBound))
            Fail(pair_, "a started window never painted");
        PrintSample(figure, "ms", pair_.side(), MsSince(start));
        PrintSample(memoryFigure, "MiB", pair_.side(), PeakResidentMiB(static_cast<pid_t>(process.processId())));
        process.terminate();
        process.waitForFinished(20000);
        if (!probe_.WaitForWindowGone(title, kBound))
            Fail(pair_, "a window stayed after its program ended");
    }

    void OpenHost(const QString& picture)
    {
        if (!pair_.StartHostWithPicture(picture))
            Fail(pair_, "the host did not come up with the picture");
        host_ = *probe_.WaitForWindow(kHost, kBound);
        hostPicture_ = std::make_unique<RegionShot>(probe_.display(), host_, e2e::host_layout::kPicture);
        original_ = std::make_unique<RegionShot>(probe_.display(), host_, e2e::host_layout::kPicture);
        original_->Take();
    }

    // Run Plugin, Get Data, Modify Image, Close & Transfer; then the host's picture back as
    // it was, for the next round.
    void Round(bool restoreFirst)
    {
        if (restoreFirst) {
            if (!pair_.RestoreHostPicture() ||
                !PollUntil([&] { return hostPicture_->Take() && hostPicture_->SameAs(*original_); }, kBound))
                Fail(pair_, "the host did not show its picture again");
        }
        const QPoint run = e2e::host_layout::Button(3);
        probe_.Press(host_, run.x(), run.y());
        probe_.Release();
        const auto plugin = probe_.WaitForWindow(kPlugin, kBound);
        if (!plugin)
            Fail(pair_, "Run Plugin started no plug-in");
        RegionShot pluginPicture(probe_.display(), *plugin, e2e::plugin_layout::kPicture);
        RegionShot before(probe_.display(), *plugin, e2e::plugin_layout::kPicture);
        PollUntil([&] { return pluginPicture.Take() && !pluginPicture.AllBlack(); }, kBound);
        Settle(pluginPicture, before);

        Measure("Get Data, release to pixels", *plugin, e2e::plugin_layout::kGetData, pluginPicture, before);
        Measure("Modify Image, release to pixels", *plugin, e2e::plugin_layout::kModifyImage, pluginPicture, before);
        PrintSample("peak resident memory, plug-in after Modify Image", "MiB", pair_.side(),
                    PeakResidentMiB(probe_.WindowPid(*plugin)));
        RegionShot hostBefore(probe_.display(), host_, e2e::host_layout::kPicture);
        Measure("Close & Transfer, release to the host's repaint", *plugin, e2e::plugin_layout::kCloseAndTransfer,
                *hostPicture_, hostBefore);
        if (!probe_.WaitForWindowGone(kPlugin, kBound))
            Fail(pair_, "the plug-in did not end");
    }

    void HostMemory()
    {
        PrintSample("peak resident memory, host after every round", "MiB", pair_.side(),
                    PeakResidentMiB(probe_.WindowPid(host_)));
    }

private:
    // Clicks the button and times its release to the first change of the watched region.
    void Measure(const char* figure, WindowId window, QPoint button, RegionShot& watched, RegionShot& before)
    {
        const std::optional<double> ms = TimedClick(probe_, window, button, watched, before);
        if (!ms)
            Fail(pair_, "an action changed nothing on screen");
        PrintSample(figure, "ms", pair_.side(), *ms);
    }

    ProgramPair& pair_;
    ScreenProbe probe_;
    WindowId host_ = 0;
    std::unique_ptr<RegionShot> hostPicture_;
    std::unique_ptr<RegionShot> original_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BASELINE_BIN_FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    const auto bus = varnel::test::PrivateSessionBus::Start();
    const varnel::test::TemporaryDataHome dataHome;
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("sample.bmp"));
    e2e::MakeSamplePicture().save(picture, "BMP");
    const QString baselineBin = QString::fromLocal8Bit(argv[1]);

    try {
        const auto varnelPair = VarnelPrograms(folder.filePath(QStringLiteral("varnel")));
        const auto baselinePair = BaselinePrograms(folder.filePath(QStringLiteral("baseline")), baselineBin);
        if (!varnelPair->desktop().ready() || !baselinePair->desktop().ready())
            throw std::runtime_error("Xvfb did not start");
        Session varnelSession(*varnelPair);
        Session baselineSession(*baselinePair);
        for (int round = 0; round < rounds; ++round)
            for (Session* session : {&varnelSession, &baselineSession}) {
                session->StartUp(kHost, "start-up to first frame, host", "peak resident memory, host at first frame");
                session->StartUp(kPlugin, "start-up to first frame, plug-in",
                                 "peak resident memory, plug-in at first frame");
            }
        varnelSession.OpenHost(picture);
        baselineSession.OpenHost(picture);
        for (int round = 0; round < rounds; ++round)
            for (Session* session : {&varnelSession, &baselineSession})
                session->Round(round > 0);
        varnelSession.HostMemory();
        baselineSession.HostMemory();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_user_actions: %s\n", error.what());
        return 1;
    }
    return 0;
}
