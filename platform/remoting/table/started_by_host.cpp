/*
 * Carries a host's identity to the programs it starts through two environment variables, and
 * checks it on the other side. The started program reads the variables, sends AskProcessOf before
 * its lookup, and passes that pending call to IsTheStartingHost afterwards. The process id query
 * thus travels alongside the lookup instead of delaying it.
 */
#include "started_by_host.h"

#include "remoting/connection/blocking_call.h"

#include "runtime/started_programs.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace varnel::remoting {

void TellStartedProgramsWhoThisIs(const QDBusConnection& connection)
{
    SetStartedProgramVariable(kHostBusNameVariable, connection.baseService().toStdString());
    SetStartedProgramVariable(kHostPidVariable, std::to_string(getpid()));
}

void StopTellingStartedPrograms()
{
    // HostThatStartedThisProcess treats an empty bus name as no host at all.
    SetStartedProgramVariable(kHostBusNameVariable, "");
    SetStartedProgramVariable(kHostPidVariable, "");
}

std::optional<StartingHost> HostThatStartedThisProcess()
{
    const char* busName = std::getenv(kHostBusNameVariable);
    const char* processId = std::getenv(kHostPidVariable);
    if (busName == nullptr || *busName == '\0')
        return std::nullopt;
    bool isNumber = false;
    // A missing or non-numeric id, such as "12a", becomes 0; the host is still returned, but
    // IsTheStartingHost then rejects any other id the daemon reports.
    const uint32_t pid = processId ? QString::fromLocal8Bit(processId).toUInt(&isNumber) : 0;
    return StartingHost{QString::fromLocal8Bit(busName), isNumber ? pid : 0};
}

QDBusPendingCall AskProcessOf(const QDBusConnection& connection, const StartingHost& host)
{
    return SendCall(connection, BusDaemonCall(QStringLiteral("GetConnectionUnixProcessID"), {host.busName}));
}

bool IsTheStartingHost(const QDBusConnection& connection, const QDBusPendingCall& asked, const StartingHost& host)
{
    const QDBusMessage reply = WaitForReply(connection, asked);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u"))
        return true; // the daemon cannot tell; the lookup's answer showed the name owned
    return reply.arguments().at(0).toUInt() == host.processId;
}

} // namespace varnel::remoting
