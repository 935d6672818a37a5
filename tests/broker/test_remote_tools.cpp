// The standard D-Bus tools see a registered object's interface and read and write its
// property: the commands of docs/dbus.md, run against the test's own server.

#include "peer_process.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

const QString kClassName = QStringLiteral("org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C");
const QString kPath = QStringLiteral("/org/varnel/objects/1");
const QString kInterface = QStringLiteral("org.varnel.Varnel._MyImage");

struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun RunTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("timed out")};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

class BusTools : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(GetParam()).isEmpty())
            GTEST_SKIP() << GetParam() << " is not installed";
        ASSERT_TRUE(server_.started());
        ASSERT_EQ(server_.Publish(9), 1u);
    }

    // The command for each tool: introspect, read and write ImageData.
    QStringList Introspect() const
    {
        if (IsBusctl())
            return {"--user", "introspect", kClassName, kPath};
        return {"introspect", "--session", "--dest", kClassName, "--object-path", kPath};
    }
    QStringList Get() const
    {
        if (IsBusctl())
            return {"--user", "get-property", kClassName, kPath, kInterface, "ImageData"};
        return {"call", "--session", "--dest", kClassName, "--object-path", kPath,
                "--method", "org.freedesktop.DBus.Properties.Get", kInterface, "ImageData"};
    }
    // A 2 x 1 grid of 5 and 6.
    QStringList Set() const
    {
        if (IsBusctl())
            return {"--user", "set-property", kClassName, kPath, kInterface, "ImageData",
                    "(qa(iu)ay)", "3", "2", "0", "2", "0", "1", "8", "5", "0", "0", "0", "6", "0", "0", "0"};
        return {"call", "--session", "--dest", kClassName, "--object-path", kPath,
                "--method", "org.freedesktop.DBus.Properties.Set", kInterface, "ImageData",
                "<(uint16 3, [(0, uint32 2), (0, 1)], [byte 5, 0, 0, 0, 6, 0, 0, 0])>"};
    }
    bool IsBusctl() const { return QString(GetParam()) == "busctl"; }

    ImageServer server_;
};

TEST_P(BusTools, IntrospectShowsTheInterfaceAndItsProperty)
{
    const ToolRun run = RunTool(GetParam(), Introspect());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(kInterface)) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("org.varnel.Broker.Dispatch")) << run.output.toStdString();
    const QString property = IsBusctl() ? QStringLiteral(".ImageData") : QStringLiteral("readwrite v ImageData");
    EXPECT_TRUE(run.output.contains(property)) << run.output.toStdString();
    if (IsBusctl()) {
        EXPECT_TRUE(run.output.contains("writable")) << run.output.toStdString();
    }
}

TEST_P(BusTools, ReadAndWriteTheGrid)
{
    ToolRun run = RunTool(GetParam(), Get());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QString stored = IsBusctl() ? QStringLiteral("(qa(iu)ay) 3 2 0 2 0 2 16 9 0 0 0 9 0 0 0 9 0 0 0 9 0 0 0")
                                      : QStringLiteral("(<(uint16 3, [(0, uint32 2), (0, 2)], [byte 0x09, 0x00, 0x00, 0x00, "
                                                       "0x09, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00])>,)");
    EXPECT_EQ(run.output.trimmed(), stored);

    run = RunTool(GetParam(), Set());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(server_.LogLines(), QStringList{"1 event"}) << "the write went through the object";
    run = RunTool(GetParam(), Get());
    const QString written = IsBusctl() ? QStringLiteral("(qa(iu)ay) 3 2 0 2 0 1 8 5 0 0 0 6 0 0 0")
                                       : QStringLiteral("(<(uint16 3, [(0, uint32 2), (0, 1)], [byte 0x05, 0x00, 0x00, "
                                                        "0x00, 0x06, 0x00, 0x00, 0x00])>,)");
    EXPECT_EQ(run.output.trimmed(), written);
}

INSTANTIATE_TEST_SUITE_P(Tools, BusTools, ::testing::Values("busctl", "gdbus"));

} // namespace
} // namespace varnel::test
