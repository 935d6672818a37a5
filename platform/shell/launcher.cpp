#include "shell/launcher.h"

#include "shell/shell_execute.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

} // namespace

Launcher SetLauncher(Launcher launcher) { return std::exchange(InstalledLauncher(), std::move(launcher)); }

const Launcher& CurrentLauncher()
{
    static const Launcher real = StartDetached;
    return InstalledLauncher() ? InstalledLauncher() : real;
}

int32_t StartDetached(const LaunchRequest& request)
{
    const QString folder = QFile::decodeName(request.workingFolder.c_str());
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return shell_errors::PathNotFound;
    // An absolute path, so that the file checked is the file started (a bare name is not
    // looked up on PATH).
    const QFileInfo file(QFile::decodeName(request.program.c_str()));
    if (request.program.empty() || !file.exists())
        return shell_errors::FileNotFound;
    if (file.isDir() || !file.isExecutable())
        return shell_errors::AccessDenied;
    QStringList arguments;
    for (const std::string& argument : request.arguments)
        arguments.append(QString::fromLocal8Bit(argument));
    QProcess process;
    process.setProgram(file.absoluteFilePath());
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    return process.startDetached() ? kStarted : shell_errors::BadFormat;
}

} // namespace varnel::shell
