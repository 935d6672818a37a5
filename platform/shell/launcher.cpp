/*
 * Starts programs for ShellExecuteA through a replaceable launcher. CurrentLauncher gives the
 * installed one or, while none is installed, StartDetached, which turns each failed check into its
 * own error code. The installed launcher is shared without a lock, so it must not be replaced
 * while another thread uses it.
 */
#include "shell/launcher.h"

#include "shell/shell_execute.h"

#include "runtime/started_programs.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <utility>

namespace varnel::shell {
namespace {

constexpr int32_t kStarted = 42;

Launcher& InstalledLauncher()
{
    static Launcher launcher;
    return launcher;
}

QProcessEnvironment StartedProgramEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : StartedProgramVariables())
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    return environment;
}

QStringList Arguments(const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list.append(QString::fromLocal8Bit(argument));
    return list;
}

} // namespace

// The launcher returned may be empty; passing it back later restores the default just the same.
Launcher SetLauncher(Launcher launcher) { return std::exchange(InstalledLauncher(), std::move(launcher)); }

const Launcher& CurrentLauncher()
{
    static const Launcher real = StartDetached;
    return InstalledLauncher() ? InstalledLauncher() : real;
}

int32_t StartDetached(const LaunchRequest& request)
{
    const QString folder = QFile::decodeName(request.workingFolder.c_str());
    // Checked first, so a request with both folder and file missing reports PathNotFound.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return shell_errors::PathNotFound;
    // An absolute path, so that the file checked is the file started (a bare name is not
    // looked up on PATH).
    const QFileInfo file(QFile::decodeName(request.program.c_str()));
    if (request.program.empty() || !file.exists())
        return shell_errors::FileNotFound;
    // Directories need their own test, since their execute permission means they can be entered.
    if (file.isDir() || !file.isExecutable())
        return shell_errors::AccessDenied;
    QProcess process;
    // A relative program is resolved against this process's current directory, not the requested
    // folder.
    process.setProgram(file.absoluteFilePath());
    process.setArguments(Arguments(request.arguments));
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(StartedProgramEnvironment());
    // After the checks above, a start that still fails gives BadFormat, whatever the cause.
    return process.startDetached() ? kStarted : shell_errors::BadFormat;
}

} // namespace varnel::shell
