// The three clients of the picture (varnel-image on the C++ library, the broker's proxy as
// Plugin uses it, the Python module) on a unix socket that, like one forwarded over ssh,
// carries bytes and drops descriptors: each finds that descriptors do not cross, and carries
// the grid inline. Directly on the bus the grid goes in shared memory, unless
// VARNEL_PASS_DESCRIPTORS=0 says otherwise.
#include "client_process.h"
#include "published_grid.h"

#include "broker/peer_process.h"
#include "support/case_name.h"
#include "support/descriptor_monitor.h"
#include "support/link_relay.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace varnel::test {
namespace {

// Large enough for shared memory (32 KiB) where descriptors pass.
constexpr uint kWidth = 300;
constexpr uint kHeight = 200;
constexpr uint64_t kGridBytes = uint64_t(kWidth) * kHeight * 4;

// A variable of this process, for the programs it starts, as it was once the scope ends.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// One client's get of the picture and put of it back, as runs of its programs.
struct Client {
    const char* name;
    std::vector<std::pair<QString, QStringList>> (*runs)(const QString& folder);
};

std::vector<std::pair<QString, QStringList>> VarnelImageRuns(const QString& folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("picture.png"));
    return {{ClientProgram(), {QStringLiteral("info")}},
            {ClientProgram(), {QStringLiteral("get"), file}},
            {ClientProgram(), {QStringLiteral("put"), file}}};
}

std::vector<std::pair<QString, QStringList>> BrokerRuns(const QString&)
{
    return {{QStringLiteral(VARNEL_GRID_ROUND_TRIP), {}}};
}

std::vector<std::pair<QString, QStringList>> PythonRuns(const QString&)
{
    const QString script = QStringLiteral("import sys; sys.path.insert(0, '%1')\n"
                                          "import varnel\n"
                                          "with varnel.find() as picture:\n"
                                          "    cells = picture.get()\n"
                                          "    picture.put(cells)\n"
                                          "print(cells.shape)\n")
                               .arg(QStringLiteral(VARNEL_PYTHON_MODULE_DIR));
    return {{QStringLiteral(VARNEL_SYSTEM_PYTHON), {QStringLiteral("-c"), script}}};
}

const Client kClients[] = {
    {"VarnelImage", VarnelImageRuns},
    {"Broker", BrokerRuns},
    {"PythonModule", PythonRuns},
};

class ClientsOnTheBus : public testing::TestWithParam<Client> {
protected:
    void SetUp() override { ASSERT_TRUE(PublishGrid(server_, kWidth, kHeight)); }

    // Runs every program of the client; each must succeed.
    void RunTheClient()
    {
        for (const auto& [program, arguments] : GetParam().runs(folder_.path())) {
            const ClientRun run = RunProgram(program, arguments);
            EXPECT_EQ(run.exitCode, 0) << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                                       << run.err.toStdString();
        }
    }

    static std::string BusAddress() { return std::getenv("DBUS_SESSION_BUS_ADDRESS"); }

    QTemporaryDir folder_;
    ImageServer server_;
};

TEST_P(ClientsOnTheBus, ThroughALinkThatDropsDescriptorsCarryTheGridInline)
{
    LinkRelay relay(BusAddress(), LinkRelay::Listen::UnixSocket);
    {
        const ScopedVariable throughRelay("DBUS_SESSION_BUS_ADDRESS", relay.address());
        RunTheClient();
    }
    // The get came inline; the put went too, though as what changed where the client knows
    // change-puts, which the tests of change-puts measure.
    EXPECT_GE(relay.bytesToClients(), kGridBytes);
}

TEST_P(ClientsOnTheBus, WithDescriptorPassingSwitchedOffCarryTheGridInline)
{
    DescriptorMonitor monitor(BusAddress());
    {
        const ScopedVariable switchedOff("VARNEL_PASS_DESCRIPTORS", "0");
        RunTheClient();
    }
    ASSERT_TRUE(monitor.CatchUp());
    EXPECT_EQ(monitor.callsWithDescriptors(), 0);
}

TEST_P(ClientsOnTheBus, WhereDescriptorsCrossCarryTheGridInSharedMemory)
{
    DescriptorMonitor monitor(BusAddress());
    RunTheClient();
    ASSERT_TRUE(monitor.CatchUp());
    // The get's reply and the put, each with a sealed memfd.
    EXPECT_GE(monitor.callsWithDescriptors(), 2);
}

INSTANTIATE_TEST_SUITE_P(Clients, ClientsOnTheBus, testing::ValuesIn(kClients),
                         [](const auto& info) { return CaseName(info.param.name); });

} // namespace
} // namespace varnel::test
