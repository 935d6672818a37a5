// The standard D-Bus tools and a python-dbus client see a registered object as a D-Bus
// service: its interface, typed property and signals; reads, writes and lookups by name;
// standard error names where D-Bus names the situation; change signals after a write.
// The commands of docs/dbus.md, run against the test's own server.

#include "peer_process.h"
#include "raw_wire_values.h"
#include "remote_calls.h"

#include "support/case_name.h"
#include "support/wait_until.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <QDBusVariant>

#include <chrono>
#include <optional>
#include <vector>

namespace varnel::test {
namespace {

// Command-line programs are run as child processes against a fresh server, and their printed
// output is compared with what a D-Bus client should see. ToolTest chooses the program from the
// test parameter, skips the test if it is not installed, and publishes the object. BusTools builds
// the same operation in the syntax of busctl and gdbus. BusService sends one table of bad calls
// through gdbus and a Python script, and keeps a second process running to watch signals. The
// expected texts follow the tools' own formatting.
const QString kClassName = QStringLiteral("org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C");
// The first object a server publishes gets number 1, which SetUp asserts before a test uses this
// path.
const QString kPath = QStringLiteral("/org/varnel/objects/1");
const QString& kInterface = kImageInterface;

// An exit code of -1 marks a run that did not finish, so the tests' check for 0 fails and prints
// the output.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

// The interpreter that has python-dbus and GLib's bindings, or "" when none has.
QString PythonWithDbus()
{
    // Worked out once per test process and then kept, since starting interpreters for every test
    // case would be slow.
    static const QString found = [] {
        for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            // Importing the modules is the test itself: an exit code of 0 means that this
            // interpreter can load all three. The python3 on the PATH may be another installation
            // than the one in /usr/bin, so each is tried by itself.
            QProcess probe;
            probe.start(candidate, {"-c", "import dbus, dbus.mainloop.glib, gi.repository.GLib"});
            if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return candidate;
        }
        // An empty name makes SetUp skip the test, just as findExecutable's empty result does for
        // the other tools.
        return QString();
    }();
    return found;
}

// The program for a tool's name; "python" runs bus_probe.py.
QString ProgramOf(const QString& tool)
{
    if (tool == QLatin1String("python"))
        return PythonWithDbus();
    return QStandardPaths::findExecutable(tool);
}

// For Python the script's path has to come first, before the arguments meant for the script. Other
// tools get their arguments unchanged.
QStringList ArgumentsOf(const QString& tool, const QStringList& arguments)
{
    return tool == QLatin1String("python") ? QStringList{QStringLiteral(VARNEL_BUS_PROBE)} + arguments : arguments;
}

ToolRun RunTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    // The tools may write errors to standard error. Merging the channels puts that text into
    // output, where ErrorNameOf searches for it and the failure messages show it.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ProgramOf(tool), ArgumentsOf(tool, arguments));
    // The limit is 20 seconds. A process still running then is killed and waited for, so that it
    // is not left running when the QProcess is destroyed.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("timed out")};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// A tool, named by the test's parameter, and a server with one object holding a 2 x 2
// grid of 9.
class ToolTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // Checked before the server is started. The skip returns from this function only, so a
        // derived SetUp has to ask for itself whether to go on.
        if (ProgramOf(GetParam()).isEmpty())
            GTEST_SKIP() << GetParam() << " is not installed";
        ASSERT_TRUE(server_.started());
        ASSERT_EQ(server_.Publish(9), 1u);
    }

    // The fixture is built anew for each test, so object numbers start at 1 and the log holds only
    // this test's lines.
    ImageServer server_;
};

// Whatever is not busctl gets the gdbus form, so a third tool would need its own branch in each of
// these helpers.
class BusTools : public ToolTest {
protected:
    // The command for each tool: introspect, read and write ImageData.
    QStringList Introspect() const
    {
        // --user is busctl's way to name the session bus, as --session is for gdbus.
        if (IsBusctl())
            return {"--user", "introspect", kClassName, kPath};
        return {"introspect", "--session", "--dest", kClassName, "--object-path", kPath};
    }
    QStringList Get() const
    {
        // busctl has a command for reading a property. With gdbus the standard Properties.Get
        // method is called by hand, which returns the value inside a variant.
        if (IsBusctl())
            return {"--user", "get-property", kClassName, kPath, kInterface, "ImageData"};
        return {"call", "--session", "--dest", kClassName, "--object-path", kPath,
                "--method", "org.freedesktop.DBus.Properties.Get", kInterface, "ImageData"};
    }
    // A 2 x 1 grid of 5 and 6, or wrapped in one more variant, of 7 and 6.
    QStringList Set(bool nested) const
    {
        // busctl takes a signature and then flat values with a count before each array. Here 3 is
        // the element type VT_I4, 2 the number of dimensions, 0 2 and 0 1 their lower bounds and
        // sizes, and 8 the number of bytes. The first byte is 5 or 7, and the shared tail adds the
        // other seven. The nested form puts "v" and the inner signature in front.
        if (IsBusctl())
            return QStringList{"--user", "set-property", kClassName, kPath, kInterface, "ImageData"}
                   + (nested ? QStringList{"v", "(qa(iu)ay)", "3", "2", "0", "2", "0", "1", "8", "7"}
                             : QStringList{"(qa(iu)ay)", "3", "2", "0", "2", "0", "1", "8", "5"})
                   + QStringList{"0", "0", "0", "6", "0", "0", "0"};
        // In GVariant text the angle brackets make a variant, so a doubled pair is the nested
        // form. uint32 and byte are written once, as the first element fixes the type for the rest
        // of its array.
        return {"call", "--session", "--dest", kClassName, "--object-path", kPath,
                "--method", "org.freedesktop.DBus.Properties.Set", kInterface, "ImageData",
                nested ? "<<(uint16 3, [(0, uint32 2), (0, 1)], [byte 7, 0, 0, 0, 6, 0, 0, 0])>>"
                       : "<(uint16 3, [(0, uint32 2), (0, 1)], [byte 5, 0, 0, 0, 6, 0, 0, 0])>"};
    }
    bool IsBusctl() const { return QString(GetParam()) == "busctl"; }
};

TEST_P(BusTools, IntrospectShowsTheTypedPropertyAndTheEventSignal)
{
    const ToolRun run = RunTool(GetParam(), Introspect());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Patterns rather than whole output, because column widths are the tool's affair. For busctl
    // the flags matter too: the property is writable and announces changes by invalidation. In the
    // gdbus form nothing may stand between "methods:" and "signals:", so the event interface has
    // no methods.
    const std::vector<QString> patterns =
        IsBusctl() ? std::vector<QString>{R"(\.ImageData\s+property\s+\(qa\(iu\)ay\)\s+.*emits-invalidation writable)",
                                          R"(org\.varnel\.Varnel\.__MyImage\s+interface)", R"(\.ImageHasChanged\s+signal)",
                                          R"(\.PropertiesChanged\s+signal\s+sa\{sv\}as)", R"(org\.varnel\.Broker\.Dispatch\s+interface)"}
                   : std::vector<QString>{R"(readwrite \(qa\(iu\)ay\) ImageData)",
                                          R"(interface org\.varnel\.Varnel\.__MyImage \{\s+methods:\s+signals:\s+ImageHasChanged\(\);)",
                                          R"(interface org\.varnel\.Broker\.Dispatch)"};
    // The checks are not fatal, so one run reports every pattern that is missing.
    for (const QString& pattern : patterns)
        EXPECT_TRUE(run.output.contains(QRegularExpression(pattern))) << pattern.toStdString() << " in\n"
                                                                      << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("org.qtproject")) << "no annotation of the toolkit's own";
}

TEST_P(BusTools, OnlyTheObjectsShowTheProperties)
{
    // Takes the path as a parameter, unlike Introspect, because the table and the parent node are
    // looked at here and not just the object.
    const auto introspect = [this](const QString& path) {
        return IsBusctl() ? RunTool(GetParam(), {"--user", "introspect", kClassName, path})
                          : RunTool(GetParam(), {"introspect", "--session", "--dest", kClassName, "--object-path", path});
    };
    const ToolRun table = introspect("/org/varnel/RunningObjectTable");
    ASSERT_EQ(table.exitCode, 0) << table.output.toStdString();
    // Shows that the output really describes the table. Without it, an empty answer would pass the
    // checks for absent text below.
    EXPECT_TRUE(table.output.contains("Lookup")) << table.output.toStdString();
    const ToolRun objects = introspect("/org/varnel/objects");
    ASSERT_EQ(objects.exitCode, 0) << objects.output.toStdString();
    for (const ToolRun& run : {table, objects}) {
        EXPECT_FALSE(run.output.contains("org.freedesktop.DBus.Properties")) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("org.qtproject")) << run.output.toStdString();
    }
    // The counterpart of the loop: the object does show the interface, so the text searched for is
    // the one the tools print.
    EXPECT_TRUE(introspect(kPath).output.contains("org.freedesktop.DBus.Properties"));
}

TEST_P(BusTools, ReadAndWriteTheGrid)
{
    ToolRun run = RunTool(GetParam(), Get());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // A 2 x 2 grid of four-byte cells makes 16 bytes, each cell 9 with its lowest byte first.
    // busctl prints the byte count and decimal bytes, gdbus prints hexadecimal bytes and no count.
    const QString stored = IsBusctl() ? QStringLiteral("(qa(iu)ay) 3 2 0 2 0 2 16 9 0 0 0 9 0 0 0 9 0 0 0 9 0 0 0")
                                      : QStringLiteral("(<(uint16 3, [(0, uint32 2), (0, 2)], [byte 0x09, 0x00, 0x00, 0x00, "
                                                       "0x09, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00])>,)");
    EXPECT_EQ(run.output.trimmed(), stored);

    // As the property's type, and wrapped in one more variant as a client that takes the
    // property for a VARIANT sends it.
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested" : "as its type");
        run = RunTool(GetParam(), Set(nested));
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        run = RunTool(GetParam(), Get());
        // The first cell is 5 in the plain pass and 7 in the nested one, so the second pass cannot
        // succeed on what the first one left. Both read back in the same form: the extra variant
        // is not stored.
        const QString written = IsBusctl() ? QStringLiteral("(qa(iu)ay) 3 2 0 2 0 1 8 %1 0 0 0 6 0 0 0")
                                           : QStringLiteral("(<(uint16 3, [(0, uint32 2), (0, 1)], [byte 0x0%1, 0x00, 0x00, "
                                                            "0x00, 0x06, 0x00, 0x00, 0x00])>,)");
        EXPECT_EQ(run.output.trimmed(), written.arg(nested ? 7 : 5));
    }
    // One line for each of the two writes and none for the reads.
    EXPECT_EQ(server_.LogLines(), (QStringList{"1 event", "1 event"})) << "the writes went through the object";
}

TEST_P(BusTools, LookUpByProgrammaticIdentifierOrClassIdentifier)
{
    // The identifier is accepted in either case, and so is the class identifier in its text form.
    // All three must lead to the same object.
    for (const char* name : {"Varnel.MyImage", "varnel.myimage", ImageServer::kClsid}) {
        SCOPED_TRACE(name);
        // busctl is told the type by "s". For gdbus the single quotes make the name a string in
        // GVariant text.
        const ToolRun run = IsBusctl() ? RunTool(GetParam(), {"--user", "call", kClassName, "/org/varnel/RunningObjectTable",
                                                              "org.varnel.Broker.RunningObjectTable", "Lookup", "s", name})
                                       : RunTool(GetParam(), {"call", "--session", "--dest", kClassName, "--object-path",
                                                              "/org/varnel/RunningObjectTable", "--method",
                                                              "org.varnel.Broker.RunningObjectTable.Lookup",
                                                              QStringLiteral("'%1'").arg(name)});
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(run.output.trimmed(), IsBusctl() ? QStringLiteral("o \"/org/varnel/objects/1\"")
                                                   : QStringLiteral("(objectpath '/org/varnel/objects/1',)"));
    }
}

// Python is not among these, as the command helpers above have no form for it. A tool that is not
// installed shows up as skipped.
INSTANTIATE_TEST_SUITE_P(Tools, BusTools, ::testing::Values("busctl", "gdbus"),
                         [](const auto& info) { return CaseName(info.param); });

// --- As a generic client sees the service: error names and change signals ----------------

// A call from a tool, each way the tool can say it. gdbus types its arguments from the
// introspection data, so it cannot send arguments of other types: `gdbus` is then absent.
struct ErrorCase {
    // Names the row in failure messages through SCOPED_TRACE.
    const char* what;
    QString path;
    QString interfaceName;
    QString member;
    // Arguments in GVariant text. An empty list means a call without arguments, while no value
    // means that the row is left out for gdbus.
    std::optional<QStringList> gdbus;
    // Used for the Python script only: the D-Bus signature to send and, in json, the arguments as
    // a JSON array. Stating the signature is what allows arguments of the wrong type.
    QString signature;
    QString json;
    const char* errorName;
};

// As ToolTest, and a second object that was disconnected.
class BusService : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        // A skip or a fatal failure in the base returns only from the base's SetUp. Without this
        // test the code below would use a server that was not started.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Leaves /org/varnel/objects/2 as a path that was once used and is now disconnected, which
        // is answered differently from a path that never had an object.
        ASSERT_EQ(server_.Publish(5), 2u);
        ASSERT_EQ(server_.Control("Unpublish", {2u}).type(), QDBusMessage::ReplyMessage);
    }

    void TearDown() override
    {
        // Runs after a failed assertion too, so the watcher, which goes on until it is stopped,
        // does not outlive its test.
        if (watcher_.state() != QProcess::NotRunning) {
            watcher_.kill();
            watcher_.waitForFinished(5000);
        }
    }

    bool IsPython() const { return QString(GetParam()) == "python"; }

    // The error name the call was answered with, "" when none, or what went wrong.
    std::optional<QString> ErrorNameOf(const ErrorCase& row) const
    {
        if (IsPython()) {
            // The script answers with one of two prefixes. For "error
            // org.freedesktop.DBus.Error.UnknownMethod" the six characters of "error " are cut off
            // and the name remains. Other output, such as a Python traceback, comes back as "no
            // answer", which matches no expected name and so shows in the failure.
            const ToolRun run = RunTool(GetParam(), {"call", kClassName, row.path, row.interfaceName, row.member,
                                                     row.signature, row.json});
            if (!run.output.startsWith("error ") && !run.output.startsWith("reply "))
                return "no answer: " + run.output;
            return run.output.startsWith("error ") ? run.output.mid(6).trimmed() : QString();
        }
        // No value tells the caller to leave the row out, while an empty string means that the
        // call succeeded.
        if (!row.gdbus)
            return std::nullopt;
        const ToolRun run = RunTool(GetParam(), QStringList{"call", "--session", "--dest", kClassName, "--object-path", row.path,
                                                            "--method", row.interfaceName + '.' + row.member}
                                                    + *row.gdbus);
        // gdbus prints the name between "GDBus.Error:" and the next colon. The group takes
        // letters, digits, underscores and dots, so it stops right there.
        const QRegularExpressionMatch error = QRegularExpression(R"(GDBus\.Error:([\w.]+):)").match(run.output);
        if (run.exitCode == 0)
            return QString();
        return error.hasMatch() ? error.captured(1) : "no answer: " + run.output;
    }

    // A watcher of the object's signals, started and subscribed.
    bool StartWatcher()
    {
        // Returns only after the watcher has printed its line of readiness. A signal sent before
        // the subscription would be lost to it, and the test would wait in vain.
        watcher_.setProcessChannelMode(QProcess::MergedChannels);
        if (IsPython())
            watcher_.start(ProgramOf(GetParam()), ArgumentsOf(GetParam(), {"watch", kClassName, kPath}));
        else
            watcher_.start(ProgramOf(GetParam()), {"monitor", "--session", "--dest", kClassName, "--object-path", kPath});
        // gdbus asks for the name's owner after it has subscribed.
        return WaitForWatcher(IsPython() ? QStringLiteral("watching") : QStringLiteral(" is owned by "));
    }
    // Output arrives in pieces, so it is gathered in watched_ and the whole is searched each time.
    // That also keeps the lines for Watched to return.
    bool WaitForWatcher(const QString& text)
    {
        return WaitUntil([&] {
            watched_ += QString::fromUtf8(watcher_.readAll());
            return watched_.contains(text);
        }, std::chrono::seconds(20));
    }
    // What the watcher printed after it was subscribed.
    QStringList Watched() const
    {
        // Drops everything up to the line of readiness and then that line itself. If it never
        // came, the list ends up empty.
        QStringList lines = watched_.split('\n', Qt::SkipEmptyParts);
        while (!lines.isEmpty() && !lines.front().contains(IsPython() ? "watching" : " is owned by "))
            lines.removeFirst();
        if (!lines.isEmpty())
            lines.removeFirst();
        return lines;
    }

    QProcess watcher_;
    QString watched_;
};

TEST_P(BusService, StandardSituationsHaveTheStandardErrorNames)
{
    const QString dispatch = QStringLiteral("org.varnel.Broker.Dispatch");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString table = QStringLiteral("/org/varnel/RunningObjectTable");
    const QString tableInterface = QStringLiteral("org.varnel.Broker.RunningObjectTable");
    // Names under org.freedesktop.DBus.Error serve where D-Bus has a fitting one, and the broker's
    // own names cover the rest. Neighbouring rows keep similar cases apart: object 99 is unknown
    // while object 2 is disconnected, and an unregistered identifier is an unknown class while a
    // valid class identifier without an object is unavailable. In "@as []" the prefix gives the
    // empty array its type, which GVariant text cannot infer.
    const std::vector<ErrorCase> rows = {
        {"a method the Dispatch interface lacks", kPath, dispatch, "NoSuch", QStringList{}, "", "[]",
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"a method the Properties interface lacks", kPath, properties, "Frobnicate", QStringList{}, "", "[]",
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"a method on the object's own interface", kPath, kInterface, "ImageData", QStringList{}, "", "[]",
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"an interface the object lacks", kPath, "org.example.Nothing", "Frobnicate", QStringList{}, "", "[]",
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"Invoke with arguments of other types", kPath, dispatch, "Invoke", std::nullopt, "s", R"(["ImageData"])",
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"GetIDsOfNames without a name", kPath, dispatch, "GetIDsOfNames", QStringList{"@as []"}, "as", "[[]]",
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"Get of a property the interface lacks", kPath, properties, "Get", QStringList{kInterface, "NoSuch"}, "ss",
         QStringLiteral(R"(["%1", "NoSuch"])").arg(kInterface), "org.freedesktop.DBus.Error.UnknownProperty"},
        {"Get naming an interface the object lacks", kPath, properties, "Get",
         QStringList{"org.example.Nothing", "ImageData"}, "ss", R"(["org.example.Nothing", "ImageData"])",
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"Set of a value the property cannot take", kPath, properties, "Set",
         QStringList{kInterface, "ImageData", "<'hello'>"}, "ssv", QStringLiteral(R"(["%1", "ImageData", "hello"])").arg(kInterface),
         "org.varnel.Broker.Error.TypeMismatch"},
        {"a path below the objects that was never used", "/org/varnel/objects/99", dispatch, "Release", QStringList{}, "",
         "[]", "org.freedesktop.DBus.Error.UnknownObject"},
        {"a path the broker has nothing at", "/org/varnel/elsewhere", dispatch, "Release", QStringList{}, "", "[]",
         "org.freedesktop.DBus.Error.UnknownObject"},
        {"an object that was disconnected", "/org/varnel/objects/2", dispatch, "GetIDsOfNames",
         QStringList{"['ImageData']"}, "as", R"([["ImageData"]])", "org.varnel.Broker.Error.Disconnected"},
        {"Lookup of an identifier nobody registered", table, tableInterface, "Lookup", QStringList{"'Varnel.Nothing'"}, "s",
         R"(["Varnel.Nothing"])", "org.varnel.Broker.Error.UnknownClass"},
        {"Lookup of a class without a running object", table, tableInterface, "Lookup",
         QStringList{"'{00000000-0000-0000-0000-000000000001}'"}, "s", R"(["{00000000-0000-0000-0000-000000000001}"])",
         "org.varnel.Broker.Error.Unavailable"},
        {"Lookup with arguments of other types", table, tableInterface, "Lookup", std::nullopt, "i", "[5]",
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"a method the running-object table lacks", table, tableInterface, "Register", QStringList{}, "", "[]",
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"Properties of the running-object table", table, properties, "GetAll", QStringList{"''"}, "s", R"([""])",
         "org.freedesktop.DBus.Error.UnknownInterface"},
    };
    for (const ErrorCase& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<QString> name = ErrorNameOf(row);
        // Rows that gdbus cannot express are passed over. An unexpected success does have a value,
        // the empty string, and so fails the comparison.
        if (name) {
            EXPECT_EQ(name->toStdString(), row.errorName);
        }
    }
    // Successful writes log this line, as ReadAndWriteTheGrid shows, so its absence means that the
    // refused Set did not reach the grid.
    EXPECT_EQ(server_.CountInLog("1 event"), 0) << "no refused call changed the grid";
}

TEST_P(BusService, WatchersAreToldOfAChangeOnlyOnceTheWriteIsStored)
{
    // Has to come before the first write, so that a signal wrongly sent for the refused one would
    // be seen.
    ASSERT_TRUE(StartWatcher()) << watched_.toStdString();
    // A refused write changes nothing and says nothing; the next one is stored and told.
    const QVariant refused = QVariant::fromValue(QDBusVariant(QStringLiteral("hello")));
    // Sent from the test itself and not by the tool, so the watcher is the only part played by the
    // client under test.
    EXPECT_EQ(CallPeer(server_.busName(), kPath, "org.freedesktop.DBus.Properties", "Set", {kInterface, "ImageData", refused})
                  .errorName(),
              "org.varnel.Broker.Error.TypeMismatch");
    // Two cells by one, lowest byte first: 05000000 is 5 and 06000000 is 6.
    const QVariant grid = QVariant::fromValue(QDBusVariant(RawValue(RawArray{VT_I4, {{0, 2}, {0, 1}}, QByteArray::fromHex("0500000006000000")})));
    const QDBusMessage written = CallPeer(server_.busName(), kPath, "org.freedesktop.DBus.Properties", "Set",
                                          {kInterface, "ImageData", grid});
    ASSERT_EQ(written.type(), QDBusMessage::ReplyMessage) << written.errorMessage().toStdString();

    // The object's own event comes first, then PropertiesChanged, which names ImageData as
    // invalidated and carries no value. The Python watcher prints a read of the property after
    // that and must get 5 and 6, the new grid, which shows that the value was stored before the
    // signal went out.
    const QStringList expected =
        IsPython() ? QStringList{"org.varnel.Varnel.__MyImage.ImageHasChanged ()",
                                 "org.freedesktop.DBus.Properties.PropertiesChanged ('org.varnel.Varnel._MyImage', {}, ['ImageData'])",
                                 "read ImageData (3, [(0, 2), (0, 1)], [5, 0, 0, 0, 6, 0, 0, 0])"}
                   : QStringList{"/org/varnel/objects/1: org.varnel.Varnel.__MyImage.ImageHasChanged ()",
                                 "/org/varnel/objects/1: org.freedesktop.DBus.Properties.PropertiesChanged "
                                 "('org.varnel.Varnel._MyImage', @a{sv} {}, ['ImageData'])"};
    // Waits for the last line expected and then compares the whole list, so a signal from the
    // refused write would appear as an extra line and fail the test.
    EXPECT_TRUE(WaitForWatcher(expected.back())) << watched_.toStdString();
    EXPECT_EQ(Watched(), expected);
}

// The Python client covers the rows with wrongly typed arguments, which gdbus has to leave out.
INSTANTIATE_TEST_SUITE_P(Clients, BusService, ::testing::Values("gdbus", "python"),
                         [](const auto& info) { return CaseName(info.param); });
} // namespace
} // namespace varnel::test
