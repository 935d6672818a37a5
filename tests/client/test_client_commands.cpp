// varnel-image against the test's image server, which hosts the host's real MyImage on the
// private bus, and against a stand-in host that fails its calls: what each command prints
// and changes, and the exit code and message of every kind of failure.
#include "client_process.h"
#include "published_grid.h"
#include "stand_in_host.h"

#include "broker/peer_process.h"

#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "remoting/get_object.h"
#include "support/case_name.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace varnel::test {
namespace {

constexpr int kGridWidth = 6;  // a 5 x 4 picture and its fillers
constexpr int kGridHeight = 5;

// Refusing, GoneMidCall and Ended are a stand-in host that fails every call in that way.
enum class Host { None, Picture, EmptyGrid, Refusing, GoneMidCall, Ended };

// An empty result stands for Picture and EmptyGrid, which the real image server plays, and also
// for None, so StartHost has to deal with None before it asks here.
std::optional<StandInHost::OnInvoke> StandInFor(Host host)
{
    switch (host) {
    case Host::Refusing: return StandInHost::OnInvoke::Refuse;
    case Host::GoneMidCall: return StandInHost::OnInvoke::Vanish;
    case Host::Ended: return StandInHost::OnInvoke::Ended;
    default: return std::nullopt;
    }
}

class ClientTest : public testing::Test {
protected:
    // Sets at most one of server_ and standIn_, and neither for None. Its assertions return only
    // from this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void StartHost(Host host)
    {
        if (host == Host::None)
            return;
        if (const auto standIn = StandInFor(host)) {
            standIn_ = std::make_unique<StandInHost>(*standIn);
            ASSERT_TRUE(standIn_->started());
            return;
        }
        server_ = std::make_unique<ImageServer>();
        // The 0 x 0 grid still gives an object on the bus. Commands therefore find a host and fail
        // with 4, no picture yet, rather than with 3.
        const bool empty = host == Host::EmptyGrid;
        ASSERT_TRUE(PublishGrid(*server_, empty ? 0u : uint(kGridWidth), empty ? 0u : uint(kGridHeight)));
    }

    QString File(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }

    // The grid the object holds now, read by this process through the broker.
    PixelGrid StoredGrid()
    {
        // Read without the client, so a put is checked against what the object really holds and
        // not against the client's own get.
        Variant value = GetProperty(*GetObject(u"Varnel.MyImage"), u"ImageData");
        return PixelGrid::TakeFromVariant(value);
    }

    // Declared first and so destroyed last: the host that a test started is gone before the folder
    // is removed.
    QTemporaryDir folder_;
    std::unique_ptr<ImageServer> server_;
    std::unique_ptr<StandInHost> standIn_;
};

TEST_F(ClientTest, InfoNamesTheObjectItsOwnerAndTheSizes)
{
    ASSERT_NO_FATAL_FAILURE(StartHost(Host::Picture));
    const ClientRun run = RunClient({QStringLiteral("info")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The grid's bounds are inclusive and count the fillers: 0..5 x 0..4 is 6 x 5 cells, one
    // column and one row more than the 5 x 4 picture.
    const QString expected = QStringLiteral("object:  /org/varnel/objects/1\n"
                                            "owner:   %1 (pid %2)\n"
                                            "picture: 5 x 4 pixels\n"
                                            "grid:    0..5 x 0..4\n")
                                 .arg(server_->busName())
                                 .arg(server_->process().pid());
    EXPECT_EQ(run.out, expected);
}

TEST_F(ClientTest, GetWritesThePictureWithoutTheFillers)
{
    ASSERT_NO_FATAL_FAILURE(StartHost(Host::Picture));
    const ClientRun run = RunClient({QStringLiteral("get"), File("picture.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage picture(File("picture.png"));
    ASSERT_EQ(picture.size(), QSize(kGridWidth - 1, kGridHeight - 1));
    // A grid cell holds red in its low byte, so the stored colour must come out as pure red. The
    // loop stops at the first wrong pixel instead of reporting up to 20.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(picture.pixel(x, y), qRgb(kStoredColour, 0, 0)) << "pixel " << x << "," << y;
}

// The size of the picture put, against the grid's 5 x 4.
struct PutCase {
    QSize size;
};

// GoogleTest finds this overload by the type's namespace and uses it to show the parameter in
// failure messages, in place of the raw bytes.
void PrintTo(const PutCase& c, std::ostream* out) { *out << c.size.width() << " x " << c.size.height(); }

// ClientTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ClientPut : public ClientTest, public testing::WithParamInterface<PutCase> {};

TEST_P(ClientPut, PlacesThePictureTopLeftAndTheObjectRaisesItsChange)
{
    ASSERT_NO_FATAL_FAILURE(StartHost(Host::Picture));
    const QSize size = GetParam().size;
    QImage picture(size, QImage::Format_RGB32);
    // Each pixel carries its own coordinates in red and green, so a shifted or transposed copy
    // shows. Pixel (2, 1) is qRgb(2, 1, 200) and must be stored as 2 | 1 << 8 | 200 << 16, which
    // is 13107458.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x, y, 200));
    ASSERT_TRUE(picture.save(File("put.png")));

    const ClientRun run = RunClient({QStringLiteral("put"), File("put.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The write must make the object raise its event in the server, not just change the cells.
    EXPECT_TRUE(server_->WaitForLog(QStringLiteral("1 event")));
    const PixelGrid grid = StoredGrid();
    // Dimensions are numbered from 1 and the bounds are inclusive, so 5 and 4 are expected. A put
    // must not resize the grid, and the loop below reads cells up to these bounds.
    ASSERT_EQ(grid.UpperBound(1), kGridWidth - 1);
    ASSERT_EQ(grid.UpperBound(2), kGridHeight - 1);
    // The picture as far as both reach; the rest, the fillers included, as it was.
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            // The last two conditions keep the filler column 5 and row 4 out. The 2 x 3 picture
            // changes 6 of the 30 cells, while 5 x 4 and 12 x 10 both change 20, the larger one
            // being cut off.
            const bool placed = x < size.width() && y < size.height() && x < kGridWidth - 1 && y < kGridHeight - 1;
            EXPECT_EQ(grid.At(x, y), placed ? (x | y << 8 | 200 << 16) : kStoredColour) << "cell " << x << "," << y;
        }
}

// One picture smaller than the grid's, one of the same size, and one that reaches past it in both
// directions.
INSTANTIATE_TEST_SUITE_P(Sizes, ClientPut,
                         testing::Values(PutCase{QSize(2, 3)}, PutCase{QSize(5, 4)}, PutCase{QSize(12, 10)}),
                         [](const auto& info) { return SizeName(info.param.size.width(), info.param.size.height()); });

TEST_F(ClientTest, WatchPrintsALineForEachStoredWrite)
{
    ASSERT_NO_FATAL_FAILURE(StartHost(Host::Picture));
    // The pixels are left unset, since the test needs a write and no particular colours.
    ASSERT_TRUE(QImage(2, 2, QImage::Format_RGB32).save(File("small.png")));
    WatchingClient watch;
    // The first put must not run before the client is watching, or its change could be missed. The
    // streamed Finish is evaluated only when the assertion fails, so it does not end a watch that
    // works.
    ASSERT_TRUE(watch.WaitUntilWatching()) << watch.Finish().err.toStdString();
    // A UTC timestamp to the millisecond, then the object.
    const QRegularExpression line(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z /org/varnel/objects/1 changed$)"));
    // The second write shows that the client goes on watching after its first event. Each put is
    // checked before the line is read, so that a failed put is not mistaken for a missing line.
    for (int write = 1; write <= 2; ++write) {
        const ClientRun put = RunClient({QStringLiteral("put"), File("small.png")});
        ASSERT_EQ(put.exitCode, 0) << put.err.toStdString();
        const QString printed = watch.NextLine();
        EXPECT_TRUE(line.match(printed).hasMatch()) << "write " << write << ": '" << printed.toStdString() << "'";
    }
    watch.Interrupt();
    const ClientRun run = watch.Finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // NextLine has already taken the two expected lines, so whatever is left here was printed
    // without a write.
    EXPECT_TRUE(run.out.isEmpty()) << "lines without a write: " << run.out.toStdString();
}

TEST_F(ClientTest, WatchEndsCleanlyWhenInterrupted)
{
    ASSERT_NO_FATAL_FAILURE(StartHost(Host::Picture));
    WatchingClient watch;
    ASSERT_TRUE(watch.WaitUntilWatching()) << watch.Finish().err.toStdString();
    // No event has come yet: an interrupt must also end a client that is still waiting for its
    // first change, and counts as success.
    watch.Interrupt();
    const ClientRun run = watch.Finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST_F(ClientTest, WatchEndsWithHostGoneWhenTheHostDies)
{
    ASSERT_NO_FATAL_FAILURE(StartHost(Host::Picture));
    WatchingClient watch;
    ASSERT_TRUE(watch.WaitUntilWatching()) << watch.Finish().err.toStdString();
    // No call is under way when the host is killed, so there is no failed reply to learn from; the
    // client has to notice that the host's name has left the bus.
    server_->process().KillHard();
    const ClientRun run = watch.Finish();
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Varnel left the session bus"))) << run.err.toStdString();
}

struct OptionCase {
    const char* name;
    const char* option;
    const char* prints;
};

void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.option; }

// Not based on ClientTest, as no host is started: these options must work without one.
class ClientOption : public testing::TestWithParam<OptionCase> {};

TEST_P(ClientOption, PrintsOnStdoutAndSucceeds)
{
    const ClientRun run = RunClient({QString::fromLatin1(GetParam().option)});
    EXPECT_EQ(run.exitCode, 0);
    // Only the start is compared, so the help text may go on after its usage line. The version
    // texts include the newline, so a longer version number would not match.
    EXPECT_TRUE(run.out.startsWith(QString::fromLatin1(GetParam().prints))) << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// The cases keep only a pointer to this text, which is valid for the whole run because a constant
// at namespace scope has static storage.
constexpr char kUsageLine[] = "Usage: varnel-image [--pid PID [--object PATH]] COMMAND [FILE]\n";

INSTANTIATE_TEST_SUITE_P(Options, ClientOption,
                         testing::Values(OptionCase{"LongHelp", "--help", kUsageLine},
                                         OptionCase{"ShortHelp", "-h", kUsageLine},
                                         OptionCase{"LongVersion", "--version", "varnel-image " VARNEL_VERSION "\n"},
                                         OptionCase{"ShortVersion", "-V", "varnel-image " VARNEL_VERSION "\n"}),
                         RowName{});

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. The text in says need only occur somewhere in stderr.
struct FailureCase {
    const char* name;
    Host host;
    QStringList arguments; // %1 is a folder with small.png and notes.txt
    int exitCode;
    const char* says;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ClientFailure : public ClientTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ClientFailure, ExitsWithItsCodeAndSaysWhy)
{
    const FailureCase& c = GetParam();
    // Both input files are made for every case, used or not, so a case needs to name only its host
    // and arguments.
    ASSERT_TRUE(QImage(2, 2, QImage::Format_RGB32).save(File("small.png")));
    QFile notes(File("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture\n");
    notes.close();
    ASSERT_NO_FATAL_FAILURE(StartHost(c.host));

    // The parameter is const and replaceInStrings changes the list in place, so the folder is
    // filled into a copy.
    QStringList arguments = c.arguments;
    arguments.replaceInStrings(QStringLiteral("%1"), folder_.path());
    const ClientRun run = RunClient(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("varnel-image: "))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // A get that fails must not leave a file behind, not even an empty one. The cases that write
    // to out.png give this check its meaning.
    EXPECT_FALSE(QFile::exists(File("out.png")));
}

// Exit codes by cause: 1 refused by the host, 2 wrong command line, 3 no host or no such pid, 4
// empty grid, 5 unusable file, 6 host gone during the call. Some cases fix which cause wins: a
// missing file for put gives 5 even without a host, so the file is looked at first, and a valid
// pid without any host says that Varnel is not running. 4000000000 is a well-formed number above
// any pid Linux gives out, so it yields 3 where 0 and 12a yield 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClientFailure,
    testing::Values(
        FailureCase{"no_command", Host::None, {}, 2, "no command given"},
        FailureCase{"unknown_command", Host::None, {"paint"}, 2, "unknown command 'paint'"},
        FailureCase{"get_without_file", Host::Picture, {"get"}, 2, "'get' takes one FILE"},
        FailureCase{"put_with_two_files", Host::Picture, {"put", "%1/small.png", "x"}, 2, "'put' takes one FILE"},
        FailureCase{"info_with_argument", Host::Picture, {"info", "x"}, 2, "'info' takes no arguments"},
        FailureCase{"info_without_host", Host::None, {"info"}, 3, "Varnel is not running"},
        FailureCase{"get_without_host", Host::None, {"get", "%1/out.png"}, 3, "Varnel is not running"},
        FailureCase{"watch_without_host", Host::None, {"watch"}, 3, "Varnel is not running"},
        FailureCase{"list_without_host", Host::None, {"list"}, 3, "Varnel is not running"},
        FailureCase{"list_with_argument", Host::Picture, {"list", "x"}, 2, "'list' takes no arguments"},
        FailureCase{"unknown_pid", Host::Picture, {"--pid", "4000000000", "get", "%1/out.png"}, 3,
                    "No Varnel with pid 4000000000 publishes a picture"},
        FailureCase{"list_of_unknown_pid", Host::Picture, {"list", "--pid", "4000000000"}, 3,
                    "No Varnel with pid 4000000000"},
        FailureCase{"pid_without_host", Host::None, {"--pid", "1", "info"}, 3, "Varnel is not running"},
        FailureCase{"pid_not_a_number", Host::Picture, {"--pid", "12a", "info"}, 2, "'12a' is not a process id"},
        FailureCase{"pid_zero", Host::Picture, {"--pid", "0", "info"}, 2, "'0' is not a process id"},
        FailureCase{"pid_without_value", Host::Picture, {"info", "--pid"}, 2, "'--pid' takes a value"},
        FailureCase{"object_without_pid", Host::Picture, {"--object", "/org/varnel/objects/1", "info"}, 2,
                    "--object needs --pid"},
        FailureCase{"unknown_option", Host::Picture, {"--host", "1", "info"}, 2, "unknown option '--host'"},
        FailureCase{"info_of_empty_grid", Host::EmptyGrid, {"info"}, 4, "no picture yet"},
        FailureCase{"get_of_empty_grid", Host::EmptyGrid, {"get", "%1/out.png"}, 4, "no picture yet"},
        FailureCase{"put_on_empty_grid", Host::EmptyGrid, {"put", "%1/small.png"}, 4, "no picture yet"},
        FailureCase{"put_missing_file", Host::Picture, {"put", "%1/none.png"}, 5, "File not found"},
        FailureCase{"put_not_a_picture", Host::Picture, {"put", "%1/notes.txt"}, 5, "notes.txt"},
        FailureCase{"put_missing_file_without_host", Host::None, {"put", "%1/none.png"}, 5, "File not found"},
        FailureCase{"info_refused", Host::Refusing, {"info"}, 1, "Varnel refused the call"},
        FailureCase{"get_refused", Host::Refusing, {"get", "%1/out.png"}, 1, "Type mismatch"},
        FailureCase{"info_host_gone", Host::GoneMidCall, {"info"}, 6, "Varnel went away"},
        FailureCase{"get_host_gone", Host::GoneMidCall, {"get", "%1/out.png"}, 6, "Varnel went away"},
        FailureCase{"put_host_gone", Host::GoneMidCall, {"put", "%1/small.png"}, 6, "Varnel went away"},
        FailureCase{"info_host_ended", Host::Ended, {"info"}, 6, "Varnel went away: it has ended"},
        FailureCase{"get_host_ended", Host::Ended, {"get", "%1/out.png"}, 6, "Varnel went away: it has ended"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace varnel::test
