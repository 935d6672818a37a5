// varnel-image: reads, replaces and watches the picture that a running Varnel publishes.
#include "client/commands.h"
#include "client/failure.h"

#include "cli/console_application.h"
#include "runtime/runtime_error.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using varnel::client::ExitCode;
using varnel::client::Failure;

constexpr char kUsage[] = R"(Usage: varnel-image COMMAND [FILE]
Reads and replaces the picture that a running Varnel shows, over the session bus.

Commands:
  info        where the picture is served, and its size
  get FILE    writes the picture to FILE, in the format its extension names
              (png, bmp, jpg, ppm, ...)
  put FILE    places the picture of FILE at the top-left of Varnel's picture,
              as far as that reaches; Varnel shows it once its plug-in has run
  watch       prints a line each time the picture that Varnel shows now changes,
              until interrupted (exit status 0) or until Varnel ends

Options:
  -h, --help     show this help and exit
  -V, --version  show the version and exit

Exit status:
  0  success
  1  Varnel refused the call, or another failure
  2  bad usage
  3  no picture is published: Varnel is not running or has not opened a picture
  4  Varnel publishes no picture yet: its grid is empty or holds no pixels
  5  the file cannot be read or written
  6  Varnel went away or stopped answering during the call
)";

[[noreturn]] void BadUsage(const std::string& what)
{
    throw Failure(ExitCode::BadUsage, what + "\nTry 'varnel-image --help'.");
}

int Execute(varnel::cli::ConsoleApplication& application, const std::vector<std::string>& arguments)
{
    using namespace varnel::client;
    if (arguments.empty())
        BadUsage("no command given");
    const std::string& command = arguments[0];
    if (command == "-h" || command == "--help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "-V" || command == "--version") {
        std::cout << "varnel-image " VARNEL_VERSION "\n";
        return 0;
    }
    const bool takesFile = command == "get" || command == "put";
    if (!takesFile && command != "info" && command != "watch")
        BadUsage("unknown command '" + command + "'");
    if (arguments.size() != (takesFile ? 2u : 1u))
        BadUsage(takesFile ? "'" + command + "' takes one FILE" : "'" + command + "' takes no arguments");
    if (command == "info")
        PrintInfo(std::cout);
    else if (command == "get")
        GetPicture(arguments[1]);
    else if (command == "put")
        PutPicture(arguments[1]);
    else
        WatchPicture(application, std::cout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    varnel::cli::ConsoleApplication application(argc, argv);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        return Execute(application, arguments);
    } catch (const Failure& failure) {
        std::cerr << "varnel-image: " << failure.what() << '\n';
        return static_cast<int>(failure.code());
    } catch (const varnel::RuntimeError& error) {
        std::cerr << "varnel-image: " << error.what() << '\n';
        return static_cast<int>(ExitCode::Refused);
    }
}
