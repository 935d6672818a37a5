/*
 * Times a click by comparing screen captures: one taken before the press, then fresh ones until
 * the watched region differs from it.
 */
#include "timed_click.h"

#include <chrono>
#include <thread>

namespace varnel::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kBound = 20s;

} // namespace

std::optional<double> TimedClick(ScreenProbe& probe, WindowId window, QPoint button, RegionShot& watched,
                                 RegionShot& before)
{
    before.Take();
    probe.Press(window, button.x(), button.y());
    // The pressed button repaints outside the watched region; let that pass first.
    std::this_thread::sleep_for(30ms);
    const auto start = Clock::now();
    probe.Release();
    // A failed capture counts as no change yet, so polling goes on.
    if (!PollUntil([&] { return watched.Take() && !watched.SameAs(before); }, kBound))
        return std::nullopt;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    Settle(watched, before);
    return ms;
}

void Settle(RegionShot& shot, RegionShot& previous)
{
    previous.Take();
    PollUntil(
        [&] {
            std::this_thread::sleep_for(30ms);
            shot.Take();
            const bool same = shot.SameAs(previous);
            // Each capture is compared with the one about 30 ms earlier, not with the first, so a
            // region still changing prolongs the wait.
            previous.CopyFrom(shot);
            return same;
        },
        kBound);
}

} // namespace varnel::bench
