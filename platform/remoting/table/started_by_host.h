#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QString>

#include <cstdint>
#include <optional>

namespace varnel::remoting {

// A program that a host starts (Run Plugin) works on that host's picture, not on whichever
// host published last: the host names itself in the started program's environment, and
// the started program's lookups by class ask that host alone.
inline constexpr char kHostBusNameVariable[] = "VARNEL_HOST_BUS_NAME";
inline constexpr char kHostPidVariable[] = "VARNEL_HOST_PID";

struct StartingHost {
    QString busName; // its unique name
    uint32_t processId = 0;
};

// Names this process, on connection, to every program it starts from now on.
void TellStartedProgramsWhoThisIs(const QDBusConnection& connection);
// Without a bus this process is nobody's host.
void StopTellingStartedPrograms();

// The host that started this process, as its environment names it; nothing when none did.
std::optional<StartingHost> HostThatStartedThisProcess();

// Whether the process that answered a lookup sent to the host's name is the host. Its unique
// name is never given twice on one bus, but a bus that started anew gives its names again:
// the daemon's pid for the name, asked by AskProcessOf before the lookup went, must be the
// host's, where the daemon can tell (not over TCP).
QDBusPendingCall AskProcessOf(const QDBusConnection& connection, const StartingHost& host);
bool IsTheStartingHost(const QDBusConnection& connection, const QDBusPendingCall& asked, const StartingHost& host);

} // namespace varnel::remoting
