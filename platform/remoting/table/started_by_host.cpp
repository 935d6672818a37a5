#include "started_by_host.h"

#include "host_survey.h"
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
    const uint32_t pid = processId ? QString::fromLocal8Bit(processId).toUInt(&isNumber) : 0;
    return StartingHost{QString::fromLocal8Bit(busName), isNumber ? pid : 0};
}

bool IsStillThere(const QDBusConnection& connection, const StartingHost& host)
{
    if (const std::optional<uint32_t> processId = DaemonProcessIds(connection, {host.busName}).front())
        return *processId == host.processId;
    return NameHasOwner(connection, host.busName).value_or(false);
}

} // namespace varnel::remoting
