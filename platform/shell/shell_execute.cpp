#include "shell/shell_execute.h"

#include "shell/launcher.h"

#include <QProcess>

#include <strings.h>

namespace varnel {
namespace {

// The parameters become the program's arguments as a command line would split them: at
// white space, except inside double quotes ("a b" is one argument; """ is a literal
// quote). Nothing else means anything, and no shell is ever involved.
std::vector<std::string> SplitParameters(const char* parameters)
{
    std::vector<std::string> arguments;
    if (parameters == nullptr)
        return arguments;
    for (const QString& argument : QProcess::splitCommand(QString::fromLocal8Bit(parameters)))
        arguments.push_back(argument.toLocal8Bit().toStdString());
    return arguments;
}

bool IsOpen(const char* operation)
{
    return operation == nullptr || *operation == '\0' || strcasecmp(operation, "open") == 0;
}

} // namespace

std::string ShellExecuteFailure(int32_t result)
{
    switch (result) {
    case shell_errors::FileNotFound: return "the file is missing";
    case shell_errors::PathNotFound: return "its folder is missing";
    case shell_errors::AccessDenied: return "the file is not an executable program";
    default: return "the system could not start it";
    }
}

int32_t ShellExecuteA(HWND /*hwnd*/, const char* operation, const char* file, const char* parameters,
                      const char* directory, int32_t /*showCommand*/)
{
    if (!IsOpen(operation))
        return shell_errors::NoAssociation;
    const shell::LaunchRequest request{file ? file : "", SplitParameters(parameters), directory ? directory : ""};
    return shell::CurrentLauncher()(request);
}

} // namespace varnel
