#include "shell/launcher.h"

#include "shell/detached_process.h"
#include "shell/shell_execute.h"

#include "runtime/open_files_limit.h"

#include <QFile>
#include <QFileInfo>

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
    // The host raised its own limit for its many connections; a program it starts gets the
    // session's back, as select() in it fails on a descriptor past 1024.
    return StartDetachedProcess(QFile::encodeName(file.absoluteFilePath()).toStdString(), request.arguments,
                                request.workingFolder, StartingOpenFilesLimit())
               ? kStarted
               : shell_errors::BadFormat;
}

} // namespace varnel::shell
