// The host's start-up: register the classes it serves, show the window, open the picture
// named on the command line (as a file manager's "Open With" passes it), and serve until
// the window is closed and no other program holds one of its pictures.
#include "host/frmMain.h"
#include "host/self_registration.h"

#include "broker/event_loop_hooks.h"
#include "broker/remote_clients.h"
#include "ui/application.h"
#include "ui/event_guard.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace varnel;
    ui::Application application(argc, argv);
    SetPendingEventsProcessor(ui::DoEvents);
    SetEventHandlerErrorReporter(ui::ReportRunTimeErrorLater);
    if (FAILED(RegisterSelf()))
        std::fprintf(stderr, "Varnel: could not register its classes; other programs will not find its picture.\n");

    // Other programs may still hold older pictures when the window closes (a new Open
    // leaves the earlier object to whoever fetched it); the program serves them until the
    // last is let go.
    ui::SetServingAfterForms(WhenNoRemoteClientHolds);
    frmMain form;
    form.Show();
    if (!ui::App::Arguments().empty())
        form.OpenFile(ui::App::Arguments().front());
    return application.Run();
}
