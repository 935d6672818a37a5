// varnel-image when the bus itself fails: a bus that dies while Varnel holds the call, and
// a bus that cannot be reached at all. Each case that ends a bus runs one of its own.
#include "client_process.h"
#include "stand_in_host.h"

#include "broker/class_registry.h"
#include "broker/loopback_socket.h"
#include "support/bus_stand_in.h"
#include "support/case_name.h"
#include "support/private_session_bus.h"
#include "support/wait_until.h"

#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

TEST(ClientBusLoss, InfoEndsWithItsOwnStatusOnceTheBusDiesDuringTheCall)
{
    std::unique_ptr<PrivateSessionBus> bus = PrivateSessionBus::Start();
    StandInHost host(StandInHost::OnInvoke::Hold);
    ASSERT_TRUE(host.started());
    BackgroundClient client({QStringLiteral("info")});
    ASSERT_TRUE(WaitUntil([&] { return host.invokes() == 1; }, 20s)) << "the read did not reach the host";

    bus.reset();
    // Well within the call's timeout of 30 s.
    const ClientRun run = client.Finish(5s);
    EXPECT_EQ(run.exitCode, 8) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("The connection to the session bus was lost"))) << run.err.toStdString();
}

// A TCP port on loopback that is bound but not listening: a connection to it is refused.
class RefusingPort {
public:
    RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        if (::bind(socket_.fd(), generic, length) == 0 && ::getsockname(socket_.fd(), generic, &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    int port() const { return port_; }

private:
    Socket socket_;
    int port_ = 0;
};

struct UnreachableCase {
    const char* name;
    const char* command;
};

void PrintTo(const UnreachableCase& c, std::ostream* out) { *out << c.name; }

class ClientUnreachableBus : public testing::TestWithParam<UnreachableCase> {
protected:
    // As once Varnel has run: its class is registered, so the bus is what is missing.
    void SetUp() override
    {
        ASSERT_EQ(RegisterProgID(u"Varnel.MyImage", *GUID::Parse("{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}")), S_OK);
    }

    // The client's run with DBUS_SESSION_BUS_ADDRESS set to address.
    static ClientRun RunOn(const QString& address)
    {
        const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        ClientRun run = RunClient({QString::fromLatin1(GetParam().command)});
        qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
        return run;
    }

    static void ExpectSaysUnreachable(const ClientRun& run, const QString& address, const char* reason)
    {
        EXPECT_EQ(run.exitCode, 7) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("The session bus at %1 cannot be reached: ").arg(address)))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(reason))) << run.err.toStdString();
    }
};

TEST_P(ClientUnreachableBus, SaysSoWithTheAddressAndWhyOnASocketThatIsNotThere)
{
    const QTemporaryDir folder;
    const QString address = QStringLiteral("unix:path=%1/no-bus").arg(folder.path());
    ExpectSaysUnreachable(RunOn(address), address, "No such file or directory");
}

TEST_P(ClientUnreachableBus, SaysSoWithTheAddressAndWhyOnAPortNobodyListensOn)
{
    const RefusingPort port;
    ASSERT_NE(port.port(), 0);
    const QString address = QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(port.port());
    ExpectSaysUnreachable(RunOn(address), address, "Connection refused");
}

// A bus that accepts and never speaks would hold QtDBus for good: the client says so and ends.
TEST_P(ClientUnreachableBus, SaysSoWithTheAddressWhenTheBusAcceptsAndNeverAnswers)
{
    const QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("silent-bus"));
    const BusStandIn silent(socket.toStdString(), BusStandIn::Behaviour::NeverAnswers);
    const QString address = QStringLiteral("unix:path=%1").arg(socket);
    const ClientRun run = RunOn(address);
    EXPECT_EQ(run.exitCode, 7) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("The session bus at %1 does not answer").arg(address)))
        << run.err.toStdString();
    EXPECT_GT(silent.accepted(), 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, ClientUnreachableBus,
                         testing::Values(UnreachableCase{"info", "info"}, UnreachableCase{"list", "list"},
                                         UnreachableCase{"watch", "watch"}),
                         RowName{});

} // namespace
} // namespace varnel::test
