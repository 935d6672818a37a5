// varnel-image: reads, replaces and watches the picture that a running Varnel publishes.
#include "client/arguments.h"
#include "client/commands.h"
#include "client/failure.h"
#include "client/host_picture.h"

#include "cli/console_application.h"
#include "runtime/runtime_error.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using varnel::client::ExitCode;
using varnel::client::Failure;

// Printed as it stands by --help. The exit status table repeats the values of ExitCode in
// client/failure.h, so a new or changed code has to be entered in both. Quotes need no escape in
// this raw literal, but a closing parenthesis directly followed by a quote would end it.
constexpr char kUsage[] = R"(Usage: varnel-image [--pid PID [--object PATH]] COMMAND [FILE]
Reads and replaces the picture that a running Varnel shows, over the session bus.

Commands:
  info        where the picture is served, and its size
  list        every picture that a running Varnel publishes, newest first, one
              line each: object path, pid, identifier, description ("; window
              closed" once that Varnel's window has closed)
  get FILE    writes the picture to FILE, in the format its extension names
              (png, bmp, jpg, ppm, ...)
  put FILE    places the picture of FILE at the top-left of Varnel's picture,
              as far as that reaches; Varnel shows it once its plug-in has run
  watch       prints a line each time the picture that Varnel shows now changes,
              until interrupted (exit status 0) or until Varnel ends

Without --pid, a command works on the newest picture of any Varnel; started by a
Varnel (as its plug-ins are), on that Varnel's newest picture.

Options:
  --pid PID      the newest picture of the Varnel with that process id (list:
                 only that Varnel's pictures); no other Varnel is asked
  --object PATH  with --pid: that Varnel's picture at PATH, as list names it
  -h, --help     show this help and exit
  -V, --version  show the version and exit

Exit status:
  0  success
  1  Varnel refused the call, or another failure
  2  bad usage
  3  no picture is published: Varnel is not running or has not opened a picture,
     or none with that pid or path
  4  Varnel publishes no picture yet: its grid is empty or holds no pixels
  5  the file cannot be read or written
  6  Varnel went away (it has ended) or stopped answering during the call
  7  the session bus cannot be reached: nothing listens at its address, or it
     refused this client
  8  the connection to the session bus was lost during the call; a put may
     still have reached Varnel
  9  list: a Varnel did not answer within 2 seconds; the list shows the others,
     and a line on stderr names each that did not, by bus name and pid
)";

// Runs one command and returns 0; a command that fails throws instead, and main turns the
// exception into the exit status.
int Execute(varnel::cli::ConsoleApplication& application, const std::vector<std::string>& arguments)
{
    using namespace varnel::client;
    // Help and version count only as the first argument, and what follows them is not checked:
    // '--help nonsense' prints the help, while 'info --help' goes on to ParseArguments.
    if (!arguments.empty() && (arguments[0] == "-h" || arguments[0] == "--help")) {
        std::cout << kUsage;
        return 0;
    }
    if (!arguments.empty() && (arguments[0] == "-V" || arguments[0] == "--version")) {
        // VARNEL_VERSION has to expand to a string literal, as it is joined with its neighbours at
        // compile time.
        std::cout << "varnel-image " VARNEL_VERSION "\n";
        return 0;
    }
    const Arguments parsed = ParseArguments(arguments);
    // ParseArguments lets only known commands through, with their operands, so operands[0] exists
    // for get and put, and the last branch stands for watch. A new command without a branch of its
    // own would start a watch.
    if (parsed.command == "info")
        PrintInfo(std::cout, parsed.host);
    else if (parsed.command == "list")
        PrintList(std::cout, parsed.host);
    else if (parsed.command == "get")
        GetPicture(parsed.operands[0], parsed.host);
    else if (parsed.command == "put")
        PutPicture(parsed.operands[0], parsed.host);
    else
        WatchPicture(application, std::cout, parsed.host);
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
    } catch (const varnel::Error& error) {
        // Library errors that a command did not convert itself, such as one thrown by OnChange in
        // WatchPicture, are reported like those of a failed call.
        const Failure failure = varnel::client::FailureOfCall(error);
        std::cerr << "varnel-image: " << failure.what() << '\n';
        return static_cast<int>(failure.code());
    } catch (const varnel::RuntimeError& error) {
        // A RuntimeError from an image file has already become FileFailed in client/commands.cpp;
        // one that still arrives here exits with 1, the "another failure" of the usage text.
        std::cerr << "varnel-image: " << error.what() << '\n';
        return static_cast<int>(ExitCode::Refused);
    }
}
