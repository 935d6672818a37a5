#include "connection_ahead.h"

#include "remoting/connection/renewal_policy.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <future>
#include <thread>

namespace varnel::remoting {
namespace {

// Whether the connecting thread is done; valid once it started.
std::shared_future<void>& Connected()
{
    static std::shared_future<void> connected;
    return connected;
}

// QtDBus hands the new connection's delivery to the application's thread as it connects, so
// the application waits for the connection before it goes, for as long as a bus that
// answered may take.
void WaitBeforeTheApplicationEnds()
{
    if (Connected().valid())
        Connected().wait_for(CurrentRenewalPolicy().answerDeadline);
}

void ConnectOnAThreadOfItsOwn()
{
    std::packaged_task<void()> connect([] { QDBusConnection::sessionBus(); });
    Connected() = connect.get_future().share();
    std::thread(std::move(connect)).detach();
    qAddPostRoutine(WaitBeforeTheApplicationEnds);
}

} // namespace

void ConnectSessionBusAhead()
{
    // Called at once when the application exists already, else from its constructor.
    qAddPreRoutine(ConnectOnAThreadOfItsOwn);
}

} // namespace varnel::remoting
