#pragma once

#include "screen_probe.h"

#include <QPoint>

#include <optional>

namespace varnel::bench {

// Clicks button in window and times the release to the first change of watched, in ms, then
// waits until watched has settled; nothing when watched did not change within the bound.
// before is scratch of watched's region.
std::optional<double> TimedClick(ScreenProbe& probe, WindowId window, QPoint button, RegionShot& watched,
                                 RegionShot& before);

// Waits until the region has shown the same pixels for a while, so that one measurement
// never sees the tail of the one before.
void Settle(RegionShot& shot, RegionShot& previous);

} // namespace varnel::bench
