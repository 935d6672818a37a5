#include "ui/display.h"

#include <QByteArray>
#include <QtGlobal>

#include <string_view>

namespace varnel::ui {
namespace {

bool EnvironmentNames(const char* variable) { return !qEnvironmentVariableIsEmpty(variable); }

// Qt takes "-platform NAME" and "--platform NAME" alike, and only with a value after it.
bool ArgumentsName(int argc, const char* const* argv, std::string_view option)
{
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument == option)
            return true;
    }
    return false;
}

} // namespace

bool DisplayGiven(int argc, const char* const* argv)
{
    return EnvironmentNames("QT_QPA_PLATFORM") || EnvironmentNames("DISPLAY") || EnvironmentNames("WAYLAND_DISPLAY") ||
           ArgumentsName(argc, argv, "-platform") || ArgumentsName(argc, argv, "-display");
}

// Qt's own platform for programs without a screen; it comes with Qt's GUI library itself.
void StartWithoutDisplay() { qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen")); }

} // namespace varnel::ui
