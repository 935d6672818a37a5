/*
 * Sorts the host's arguments into a request and answers those that end the program at once. The
 * start-up calls ParseCommandLine twice: on the raw arguments, where only help and version count,
 * and again once the toolkit has taken its own options. ToolkitArgumentCount limits what the
 * toolkit sees to the arguments before '--'. Answer then gives an exit status, or nothing when the
 * program is to run.
 */
#include "host/command_line.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace varnel {
namespace {

constexpr char kSynopsis[] = "Usage: varnel [OPTION]... [PICTURE]\n";

constexpr char kHelp[] = R"(Shows PICTURE (BMP, PNG, JPEG or GIF), or an empty picture area, and publishes
it as the shared object Varnel.MyImage on the D-Bus session bus, where its
plug-in and varnel-image find it.

Options:
  -h, --help     show this help and exit
  -V, --version  show the version and exit
  --             end the options: a PICTURE after it may begin with '-'

The toolkit's own options (-platform, -display, -style, -reverse, ...) are
taken as well, before '--'.
)";

constexpr char kEndOfOptions[] = "--";

// A lone '-' is too short to be an option and is taken as a picture name.
bool IsOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

CommandLine Mistake(std::string problem) { return {CommandLine::Request::BadUsage, std::nullopt, std::move(problem)}; }

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    // Kept rather than returned at once: in '-platform offscreen --help' the first pass takes
    // -platform for a mistake, yet still has to reach --help.
    std::optional<CommandLine> mistake;
    std::optional<std::string> picture;
    bool options = true;
    for (const std::string& argument : arguments) {
        if (options && argument == kEndOfOptions) {
            options = false;
        } else if (options && (argument == "-h" || argument == "--help")) {
            return {CommandLine::Request::Help, std::nullopt, {}};
        } else if (options && (argument == "-V" || argument == "--version")) {
            return {CommandLine::Request::Version, std::nullopt, {}};
        } else if (mistake) {
            continue; // only the first mistake is told, but a later --help still answers
        } else if (options && IsOption(argument)) {
            mistake = Mistake("unknown option '" + argument + "'");
        } else if (picture) {
            mistake = Mistake("one picture only: '" + argument + "' is a second one");
        } else {
            picture = argument;
        }
    }
    if (mistake)
        return *mistake;
    return {CommandLine::Request::Run, picture, {}};
}

std::optional<int> Answer(const CommandLine& commandLine, std::ostream& out, std::ostream& err)
{
    switch (commandLine.request) {
    case CommandLine::Request::Help:
        out << kSynopsis << kHelp;
        return 0;
    case CommandLine::Request::Version:
        out << "varnel " VARNEL_VERSION "\n";
        return 0;
    case CommandLine::Request::BadUsage:
        err << "varnel: " << commandLine.problem << "\n" << kSynopsis << "Try 'varnel --help'.\n";
        return 2;
    case CommandLine::Request::Run:
        break;
    }
    // Only Run gets here. main dereferences the result for Help and Version without a check, so
    // those must keep returning a status.
    return std::nullopt;
}

int RefuseWithoutDisplay(std::ostream& err)
{
    err << "varnel: no display to show the window on: DISPLAY and WAYLAND_DISPLAY are not set\n";
    return 1;
}

int ToolkitArgumentCount(int argc, const char* const* argv)
{
    // For 'varnel -style x -- -a.png' the result is 3: '--' itself stays out, and main appends it
    // with the rest for ParseCommandLine. Without a '--' the result is argc, and min keeps the
    // search in range when argc is 0.
    const auto end = std::find_if(argv + std::min(argc, 1), argv + argc,
                                  [](const char* argument) { return std::strcmp(argument, kEndOfOptions) == 0; });
    return static_cast<int>(end - argv);
}

} // namespace varnel
