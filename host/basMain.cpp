// The host's start-up: register the classes it serves, show the window, and serve until
// the window is closed.
#include "host/frmMain.h"
#include "host/self_registration.h"

#include "broker/event_loop_hooks.h"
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

    frmMain form;
    form.Show();
    return application.Run();
}
