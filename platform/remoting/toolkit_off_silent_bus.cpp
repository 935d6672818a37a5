#include "toolkit_off_silent_bus.h"

#include "remoting/connection/bus_probe.h"
#include "remoting/connection/renewal_policy.h"
#include "remoting/endpoint/bus_renewal.h"
#include "remoting/endpoint/connection_ahead.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

namespace varnel {
namespace {

// The names of the variables below that this run set, which a program it starts inherits.
constexpr const char* kKeptOffRecord = "VARNEL_KEPT_OFF_SESSION_BUS";

struct Setting {
    const char* name;
    const char* value;
};

// Qt's accessibility bridge connects to AT_SPI_BUS_ADDRESS, when it is set, instead of
// asking the session bus for the accessibility bus; an address of no transport fails at
// once, and the bridge then stays off. Qt's plain theme, unlike the desktops' (KDE, GNOME
// and the GTK one), listens for no setting changes on the session bus. A user's own setting
// is kept.
constexpr Setting kKeptOff[] = {
    {"AT_SPI_BUS_ADDRESS", "varnel-silent-session-bus:"},
    {"QT_QPA_PLATFORMTHEME", "generic"},
};

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

void GiveBackWhatAStarterKeptOff()
{
    const char* record = std::getenv(kKeptOffRecord);
    if (!record)
        return;
    std::istringstream names(record);
    for (std::string name; names >> name;)
        unsetenv(name.c_str());
    unsetenv(kKeptOffRecord);
}

void KeepOff()
{
    std::string record;
    for (const Setting& setting : kKeptOff) {
        if (IsSet(setting.name))
            continue;
        setenv(setting.name, setting.value, 1);
        record += std::string(record.empty() ? "" : " ") + setting.name;
    }
    if (!record.empty())
        setenv(kKeptOffRecord, record.c_str(), 1);
}

} // namespace

void KeepToolkitOffSilentSessionBus()
{
    GiveBackWhatAStarterKeptOff();
    const std::chrono::milliseconds bound = remoting::CurrentRenewalPolicy().answerDeadline;
    remoting::BusProbe probe = remoting::ProbeBus(remoting::SessionBusAddress(), bound);
    const bool answered = probe.answers.wait_for(bound) == std::future_status::ready && probe.answers.get();
    remoting::BusRenewal::ProbedAtStart(std::move(probe), answered);
    if (answered)
        remoting::ConnectSessionBusAhead();
    else
        KeepOff();
}

} // namespace varnel
