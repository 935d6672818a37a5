#pragma once

#include <functional>

namespace varnel {

// What the program hears of its session bus (see docs/dbus.md, "Losing the bus"). Lost: the
// bus has been away for a while, so other programs cannot find or reach this process's
// objects; the process keeps trying to connect, for as long as it runs. Back: after a Lost,
// the process is on a bus again and its objects are published anew. Each loss is told
// once, and each return only after its loss was told.
enum class BusChange { Lost, Back };

// Default: a line on standard error. The setter returns the reporter it replaces.
void ReportBusChange(BusChange change);
std::function<void(BusChange)> SetBusChangeReporter(std::function<void(BusChange)> reporter);

} // namespace varnel
