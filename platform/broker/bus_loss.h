#pragma once

#include <functional>

namespace varnel {

// This process lost its session bus and found none again within the retry bound (see
// docs/dbus.md): other programs can no longer find or reach its objects. Default: a
// warning on standard error. The setter returns the reporter it replaces.
void ReportBusLoss();
std::function<void()> SetBusLossReporter(std::function<void()> reporter);

} // namespace varnel
