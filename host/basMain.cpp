// The host's start-up: answer --help and --version, or refuse a command line it does not
// understand, then a session without a display; otherwise register the classes it serves,
// show the window, open the picture named on the command line (as a file manager's "Open
// With" passes it), and serve until the window is closed and no other program holds one of
// its pictures.
#include "host/command_line.h"
#include "host/frmMain.h"
#include "host/self_registration.h"

#include "broker/event_loop_hooks.h"
#include "remoting/bus_change.h"
#include "remoting/remote_clients.h"
#include "remoting/toolkit_off_silent_bus.h"
#include "ui/application.h"
#include "ui/display.h"
#include "ui/event_guard.h"
#include "ui/message_box.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace varnel;

int Serve(ui::Application& application, const CommandLine& commandLine)
{
    SetPendingEventsProcessor(ui::DoEvents);
    SetEventHandlerErrorReporter(ui::ReportRunTimeErrorLater);
    SetBusChangeReporter([](BusChange change) {
        ui::MsgBox(change == BusChange::Lost
                       ? "Varnel cannot reach the session bus.\n\nUntil the bus is back, plug-ins and varnel-image "
                         "cannot reach its picture; the window keeps working, and Varnel keeps trying to connect."
                       : "Varnel is on the session bus again: plug-ins and varnel-image can reach its picture.");
    });
    if (FAILED(RegisterSelf()))
        std::fprintf(stderr, "Varnel: could not register its classes; other programs will not find its picture.\n");

    // Other programs may still hold older pictures when the window closes (a new Open
    // leaves the earlier object to whoever fetched it); the program serves them until the
    // last is let go.
    ui::SetServingAfterForms(WhenNoRemoteClientHolds);
    frmMain form;
    form.Show();
    if (commandLine.picture)
        form.OpenFile(*commandLine.picture);
    return application.Run();
}

} // namespace

int main(int argc, char** argv)
{
    // Help and version need no display, so they are answered before the toolkit starts,
    // while its options are still among the arguments.
    const CommandLine early = ParseCommandLine({argv + std::min(argc, 1), argv + argc});
    if (early.request == CommandLine::Request::Help || early.request == CommandLine::Request::Version)
        return *Answer(early, std::cout, std::cerr);

    int toolkitArgc = ToolkitArgumentCount(argc, argv);
    const int endOfOptions = toolkitArgc;
    // Without a display the toolkit starts on none, only to take its own options, so that
    // a mistake on the command line is told as one before the missing display is.
    const bool display = ui::DisplayGiven(toolkitArgc, argv);
    if (!display)
        ui::StartWithoutDisplay();
    else
        KeepToolkitOffSilentSessionBus();
    ui::Application application(toolkitArgc, argv);
    // What the toolkit left of the options, and whatever follows "--" untouched.
    std::vector<std::string> arguments = ui::App::Arguments();
    arguments.insert(arguments.end(), argv + endOfOptions, argv + argc);
    const CommandLine commandLine = ParseCommandLine(arguments);
    if (const std::optional<int> status = Answer(commandLine, std::cout, std::cerr))
        return *status;
    if (!display)
        return RefuseWithoutDisplay(std::cerr);
    return Serve(application, commandLine);
}
