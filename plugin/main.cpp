// The plug-in's start-up: its window is all there is, and closing it ends the program.
#include "plugin/frmPlugin.h"

#include "broker/event_loop_hooks.h"
#include "remoting/toolkit_off_silent_bus.h"
#include "ui/application.h"

int main(int argc, char** argv)
{
    using namespace varnel;
    KeepToolkitOffSilentSessionBus();
    ui::Application application(argc, argv);
    SetPendingEventsProcessor(ui::DoEvents);
    frmPlugin form;
    form.Show();
    return application.Run();
}
