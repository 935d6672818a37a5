// A program that a host started (the host names itself in its environment, as Run Plugin
// does through ShellExecuteA) finds that host's picture, not the newest host's; a named
// host that has gone is not running.
#include "peer_process.h"
#include "remote_calls.h"
#include "two_image_servers.h"

#include "remoting/running_object_table.h"
#include "shell/shell_execute.h"
#include "support/bus_monitor.h"
#include "support/case_name.h"
#include "support/wait_until.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace varnel::test {
namespace {

// The environment as ShellExecuteA of that host sets it, for this test process.
class StartedBy {
public:
    StartedBy(const QString& busName, qint64 pid)
    {
        qputenv("VARNEL_HOST_BUS_NAME", busName.toUtf8());
        qputenv("VARNEL_HOST_PID", QByteArray::number(pid));
    }
    ~StartedBy()
    {
        qunsetenv("VARNEL_HOST_BUS_NAME");
        qunsetenv("VARNEL_HOST_PID");
    }
};

int32_t TagOfLookup(HRESULT* hr)
{
    const ComPtr<IDispatch> object = LookUp(ImageServer::kClsid, hr);
    Variant value;
    if (FAILED(*hr) || FAILED(GetByName(object.get(), u"ImageData", &value)) || value.vt != (VT_ARRAY | VT_I4))
        return -1;
    return static_cast<const int32_t*>(value.parray->pvData)[0];
}

class StartedByHost : public TwoImageServers {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TwoImageServers::SetUp());
        ASSERT_EQ(older_->Publish(1), 1u);
        ASSERT_EQ(older_->Publish(2), 2u);
        ASSERT_EQ(newer_->Publish(3), 1u);
    }
};

TEST_F(StartedByHost, TheLookupAnswersFromTheHostThatStartedIt)
{
    HRESULT hr = E_FAIL;
    EXPECT_EQ(TagOfLookup(&hr), 3) << "without a host the newest";
    {
        const StartedBy older(older_->busName(), older_->process().pid());
        EXPECT_EQ(TagOfLookup(&hr), 2) << "the older host's newest";
    }
    const StartedBy newer(newer_->busName(), newer_->process().pid());
    EXPECT_EQ(TagOfLookup(&hr), 3);
}

// The question whether the name is still the host's goes out with the lookup, not before it.
TEST_F(StartedByHost, TheLookupGoesOutWithTheQuestionForTheHostsProcess)
{
    const BusMonitor monitor(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString());
    const StartedBy older(older_->busName(), older_->process().pid());
    HRESULT hr = E_FAIL;
    EXPECT_EQ(TagOfLookup(&hr), 2);
    // The proxy that read the tag has gone, and given its reference back.
    ASSERT_TRUE(WaitUntil([&] { return BrokerCallsSeen(monitor).size() >= 4; }));
    EXPECT_EQ(BrokerCallsSeen(monitor),
              (std::vector<std::string>{"GetConnectionUnixProcessID", "LookupWithIds", "Invoke", "Release"}));
}

TEST_F(StartedByHost, AHostThatHasGoneIsNotRunning)
{
    struct Case {
        const char* name;
        QString busName;
        qint64 pid;
    };
    const QString olderName = older_->busName();
    const qint64 olderPid = older_->process().pid();
    older_->process().KillHard();
    ASSERT_TRUE(older_->process().WaitForExit());
    for (const Case& c : {Case{"gone from the bus", olderName, olderPid},
                          Case{"its name taken by another process", newer_->busName(), olderPid}}) {
        SCOPED_TRACE(c.name);
        const StartedBy gone(c.busName, c.pid);
        HRESULT hr = S_OK;
        EXPECT_EQ(TagOfLookup(&hr), -1);
        EXPECT_EQ(hr, MK_E_UNAVAILABLE);
    }
}

// Run Plugin's start, from a process on the bus: the program is told this process's unique
// name and pid.
TEST(StartedByHostShell, ShellExecuteNamesTheStartingProcess)
{
    std::vector<RunningObjectInfo> entries;
    ASSERT_TRUE(SUCCEEDED(GetActiveObjects(*GUID::Parse(ImageServer::kClsid), &entries))) << "the broker is on the bus";
    QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("host.txt"));
    const QString program = folder.filePath(QStringLiteral("plug-in"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s %s' \"$VARNEL_HOST_BUS_NAME\" \"$VARNEL_HOST_PID\" > '%1.tmp'\n"
                                "mv '%1.tmp' '%1'\n")
                     .arg(output)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_GT(ShellExecuteA(0, nullptr, program.toLocal8Bit().constData(), "", folder.path().toLocal8Bit().constData(), 0),
              32);
    QFile told(output);
    ASSERT_TRUE(WaitUntil([&] { return told.exists(); })) << "the program did not run";
    ASSERT_TRUE(told.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(told.readAll()),
              QDBusConnection::sessionBus().baseService() + ' ' + QString::number(getpid()));
}

} // namespace
} // namespace varnel::test
