// The two real programs on a virtual display, driven with real input events; every check
// reads pixels back from the screen.
#include "round_trip_driver.h"
#include "sample_picture.h"
#include "screenshot_folder.h"

#include "client/client_process.h"
#include "support/bus_monitor.h"
#include "support/private_session_bus.h"
#include "support/process_bus_names.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

namespace varnel::e2e {
namespace {

using namespace std::chrono_literals;

// What a pixel write of -1 draws: its low three bytes, white.
constexpr QRgb kMinusOneDrawn = 0xFFFFFFFF;

// True when no colour channel fell and the pixel changed at all. From (10, 20, 30) to (10, 25, 30)
// passes, while (12, 19, 30) fails because green dropped, although red rose.
bool Brighter(QRgb after, QRgb before)
{
    return after != before && qRed(after) >= qRed(before) && qGreen(after) >= qGreen(before) &&
           qBlue(after) >= qBlue(before);
}

// Two screenshots of a host's window, before and after a transfer: after shows the plug-in's
// stamped grid over before's picture, and nothing else changed. shot is where after is.
void ExpectStampedGridOver(const QImage& before, const QImage& after, const std::string& shot)
{
    ASSERT_EQ(after.size(), before.size());
    // Inside the returned grid: the fetched picture, with the stamped pixels brighter.
    const QPoint origin = host_layout::kPicture.topLeft();
    int firstLine = 0;
    int secondLine = 0;
    for (int y = 0; y < 377; ++y)
        for (int x = 0; x < 593; ++x) {
            const QRgb was = before.pixel(origin.x() + x, origin.y() + y);
            const QRgb is = after.pixel(origin.x() + x, origin.y() + y);
            if (is == was)
                continue;
            ASSERT_TRUE(Brighter(is, was)) << "pixel " << x << "," << y << " got darker; see " << shot;
            (y < 205 ? firstLine : secondLine) += 1;
        }
    EXPECT_GT(firstLine, 500) << "the first text is missing; see " << shot;
    EXPECT_GT(secondLine, 500) << "the second text is missing; see " << shot;

    // The grid's extra column and row carry -1.
    for (int y = 0; y <= 377; ++y)
        ASSERT_EQ(after.pixel(origin.x() + 593, origin.y() + y), kMinusOneDrawn) << "column 593, row " << y;
    for (int x = 0; x <= 593; ++x)
        ASSERT_EQ(after.pixel(origin.x() + x, origin.y() + 377), kMinusOneDrawn) << "row 377, column " << x;

    // Everything outside the returned grid is as it was.
    const QRect grid(origin, QSize(594, 378));
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (!grid.contains(x, y)) {
                ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << "pixel " << x << "," << y << " changed";
            }
        }
}

// Gives each test its own sample picture on disk and a driver that clicks through both programs.
// The tests compare screenshots taken before and after a step, so the moment of each baseline
// matters as much as the comparison.
class RoundTripTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(driver_.ready()) << "Xvfb did not start";
        picture_ = QDir(folder_).filePath(QStringLiteral("sample.bmp"));
        ASSERT_TRUE(MakeSamplePicture().save(picture_, "BMP"));
    }

    // The screenshots stay only when they have something to show.
    void TearDown() override
    {
        if (!HasFailure())
            QDir(folder_).removeRecursively();
    }

    // Converts to std::string because the GoogleTest messages are streamed in that form.
    std::string Shot(const char* step) const { return driver_.ShotPath(QString::fromLatin1(step)).toStdString(); }

    // Host started, picture opened, plug-in started and fetched.
    void FetchIntoPlugin()
    {
        // The order is fixed, as each step needs the one before: a host, then an open picture,
        // then a plug-in to fetch it. A failed step returns from this helper alone, so callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(driver_.StartHost()) << driver_.error().toStdString();
        ASSERT_TRUE(driver_.OpenPicture(picture_)) << driver_.error().toStdString();
        ASSERT_TRUE(driver_.RunPlugin()) << driver_.error().toStdString();
        ASSERT_TRUE(driver_.GetData()) << driver_.error().toStdString();
    }

    // Declared before driver_, which is constructed from it.
    QString folder_ = ScreenshotFolder();
    RoundTripDriver driver_{folder_};
    QString picture_;
};

TEST_F(RoundTripTest, StampedPictureComesBackToTheHost)
{
    ASSERT_NO_FATAL_FAILURE(FetchIntoPlugin());
    const QImage before = driver_.ShotHost(QStringLiteral("before"));
    ASSERT_TRUE(driver_.ModifyImage()) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.CloseAndTransfer()) << driver_.error().toStdString();
    const QImage after = driver_.ShotHost(QStringLiteral("after"));
    ASSERT_NO_FATAL_FAILURE(ExpectStampedGridOver(before, after, Shot("after")));

    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

// Its connection is made as the plug-in starts, so that the click costs the lookup and the two
// reads and nothing more: over a link to another machine, three round trips.
TEST_F(RoundTripTest, AStartedPluginsFirstGetDataSendsTheLookupAndTwoReadsOnly)
{
    ASSERT_TRUE(driver_.StartHost()) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.OpenPicture(picture_)) << driver_.error().toStdString();
    const test::BusMonitor monitor(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString());
    ASSERT_TRUE(driver_.RunPlugin()) << driver_.error().toStdString();
    std::set<std::string> plugin;
    ASSERT_TRUE(test::WaitUntil([&] {
        plugin = test::BusNamesOfProcess(driver_.PluginProcess());
        return !plugin.empty();
    }))
        << "the plug-in did not connect to the bus before its first click";
    const size_t beforeClick = monitor.Calls().size();

    ASSERT_TRUE(driver_.GetData()) << driver_.error().toStdString();
    // Subscriptions (AddMatch) are sent without waiting for their reply, so they cost no
    // round trip; everything else the plug-in sends waits for one.
    const auto sentOnClick = [&] {
        std::vector<std::string> members;
        const std::vector<test::SeenCall> seen = monitor.Calls();
        for (auto call = seen.begin() + static_cast<std::ptrdiff_t>(beforeClick); call != seen.end(); ++call)
            if (call->member == "Hello" || (plugin.count(call->sender) && call->member != "AddMatch"))
                members.push_back(call->member);
        return members;
    };
    ASSERT_TRUE(test::WaitUntil([&] { return sentOnClick().size() >= 4; }))
        << "the monitor saw fewer calls than a Get Data makes";
    // The daemon is asked whether the host that started the plug-in still owns its name
    // together with the lookup, which it answers first.
    EXPECT_EQ(sentOnClick(),
              (std::vector<std::string>{"GetConnectionUnixProcessID", "LookupWithIds", "Invoke", "Invoke"}))
        << "a Hello here is a connection made on the click";
}

// The plug-in returns its picture to an object the host no longer shows. The transfer has to
// succeed, and the host's window has to keep the second picture.
TEST_F(RoundTripTest, TransferToAnEarlierObjectDoesNotRepaint)
{
    ASSERT_NO_FATAL_FAILURE(FetchIntoPlugin());
    // A second Open publishes a new object; the plug-in still holds the first.
    const QString second = QDir(folder_).filePath(QStringLiteral("mirrored.bmp"));
    // Flipped left to right, so the second picture differs from the first and a repaint with the
    // earlier one would be visible.
    ASSERT_TRUE(MakeSamplePicture().mirrored(true, false).save(second, "BMP"));
    ASSERT_TRUE(driver_.OpenPicture(second)) << driver_.error().toStdString();
    // Has to follow the second Open, since this is the picture that must stay on screen.
    const QImage reopened = driver_.ShotHost(QStringLiteral("reopened"));
    ASSERT_TRUE(driver_.ModifyImage()) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.CloseAndTransfer(false)) << "the transfer to the earlier object failed: "
                                            << driver_.error().toStdString();
    // A repaint, were there one, would reach the screen within this bound.
    EXPECT_FALSE(test::WaitUntil(
        [&] { return !SamePixels(driver_.ShotHost(QStringLiteral("after")), reopened, host_layout::kPicture); }, 2s))
        << "the host repainted; see " << Shot("after");
}

// The host ends between the edit and the transfer, so the plug-in must report the failure and keep
// the edited picture.
TEST_F(RoundTripTest, TransferAfterTheHostClosedKeepsThePicture)
{
    ASSERT_NO_FATAL_FAILURE(FetchIntoPlugin());
    ASSERT_TRUE(driver_.ModifyImage()) << driver_.error().toStdString();
    // Taken after the edit and before the host leaves, so it holds exactly what must survive.
    const QImage edited = driver_.ShotPlugin(QStringLiteral("edited"));
    ASSERT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();

    // Clicks the button directly, because a message is expected here instead of a completed
    // transfer.
    driver_.ClickPlugin(plugin_layout::kCloseAndTransfer);
    ASSERT_TRUE(driver_.WaitForMessage(QStringLiteral("Plugin"))) << driver_.error().toStdString();
    // Screenshots read the screen, so a message left open could cover the picture in the next one.
    ASSERT_TRUE(driver_.DismissMessage(QStringLiteral("Plugin"))) << driver_.error().toStdString();
    const QImage kept = driver_.ShotPlugin(QStringLiteral("kept"));
    EXPECT_TRUE(SamePixels(kept, edited, plugin_layout::kPicture)) << "the edited picture was lost; see "
                                                                  << Shot("kept");
}

// A second host beside the first, on the same desktop and bus.
class TwoHostsTest : public RoundTripTest {
protected:
    RoundTripDriver newer_{driver_};
};

TEST_F(TwoHostsTest, RunPluginInTheOlderWindowWorksOnThatWindowsPicture)
{
    // Side by side below where the plug-in's window appears, so that no window covers another.
    ASSERT_TRUE(driver_.StartHost()) << driver_.error().toStdString();
    driver_.PlaceHost({0, 530});
    ASSERT_TRUE(driver_.OpenPicture(picture_)) << driver_.error().toStdString();
    const QString other = QDir(folder_).filePath(QStringLiteral("other-colours.bmp"));
    ASSERT_TRUE(MakeSamplePicture().rgbSwapped().save(other, "BMP"));
    ASSERT_TRUE(newer_.StartHost()) << newer_.error().toStdString();
    newer_.PlaceHost({650, 530});
    ASSERT_TRUE(newer_.OpenPicture(other)) << newer_.error().toStdString();
    // The newer window no longer covers the older one, which shows its picture again.
    ASSERT_TRUE(driver_.WaitForHostToShow(picture_)) << driver_.error().toStdString();
    const QString newerPid = QString::number(newer_.hostPid());
    // A program that no host started finds the newer host's picture.
    const test::ClientRun newest = test::RunClient({QStringLiteral("info")});
    ASSERT_TRUE(newest.out.contains(QStringLiteral("(pid %1)").arg(newerPid))) << newest.out.toStdString();
    const QImage newerBefore = newer_.ShotHost(QStringLiteral("newer-before"));

    ASSERT_TRUE(driver_.RunPlugin()) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.GetData()) << "the plug-in did not fetch the older window's picture: "
                                   << driver_.error().toStdString();
    const QImage before = driver_.ShotHost(QStringLiteral("before"));
    ASSERT_TRUE(driver_.ModifyImage()) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.CloseAndTransfer()) << driver_.error().toStdString();
    const QImage after = driver_.ShotHost(QStringLiteral("after"));
    ASSERT_NO_FATAL_FAILURE(ExpectStampedGridOver(before, after, Shot("after")));

    EXPECT_TRUE(SamePixels(newer_.ShotHost(QStringLiteral("newer-after")), newerBefore, host_layout::kPicture))
        << "the newer window's picture changed; see " << Shot("newer-after");
    // A host repaints on a change only once it has run a plug-in, so its object is read too.
    const QImage newerPicture =
        test::GetPictureWith({QStringLiteral("--pid"), newerPid}, QDir(folder_).filePath(QStringLiteral("newer.png")));
    EXPECT_TRUE(SameRegion(newerPicture.convertToFormat(QImage::Format_RGB32), {0, 0},
                           QImage(other).convertToFormat(QImage::Format_RGB32), {0, 0}, host_layout::kPicture.size()))
        << "the newer host's picture changed";
}

// How the plug-in lets go of the earlier picture it holds.
enum class HolderLeaves { ByTransfer, ByBeingKilled };

class EarlierPictureHeldTest : public RoundTripTest, public testing::WithParamInterface<HolderLeaves> {};

TEST_P(EarlierPictureHeldTest, TheHostServesItAfterItsWindowClosesAndEndsWhenItIsLetGo)
{
    ASSERT_NO_FATAL_FAILURE(FetchIntoPlugin());
    const QString second = QDir(folder_).filePath(QStringLiteral("mirrored.bmp"));
    ASSERT_TRUE(MakeSamplePicture().mirrored(true, false).save(second, "BMP"));
    ASSERT_TRUE(driver_.OpenPicture(second)) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.ModifyImage()) << driver_.error().toStdString();
    const qint64 plugin = driver_.PluginProcess();
    ASSERT_GT(plugin, 0);

    ASSERT_TRUE(driver_.CloseHostWindow()) << driver_.error().toStdString();
    // The earlier picture stays published while the plug-in holds it: a newcomer finds it,
    // listed as shown by no window.
    const test::ClientRun listed = test::RunClient({QStringLiteral("list")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.endsWith(QStringLiteral("; window closed\n")) && listed.out.count('\n') == 1)
        << listed.out.toStdString();
    const test::ClientRun newcomer = test::RunClient({QStringLiteral("info")});
    EXPECT_EQ(newcomer.exitCode, 0) << "a newcomer did not find the earlier picture: " << newcomer.err.toStdString();
    if (GetParam() == HolderLeaves::ByTransfer) {
        ASSERT_TRUE(driver_.CloseAndTransfer(false)) << driver_.error().toStdString();
        EXPECT_TRUE(driver_.WaitForHostToEnd()) << driver_.error().toStdString();
        EXPECT_FALSE(driver_.desktop().WindowExists(QStringLiteral("Plugin")))
            << "the plug-in reported a failed transfer; see " << driver_.ShotPath(QStringLiteral("7-plugin-stayed")).toStdString();
    } else {
        // Were the host to end with its window, it would within this bound.
        EXPECT_FALSE(driver_.HostEndsWithin(2000)) << "the host ended while the plug-in held its picture";
        ASSERT_EQ(::kill(pid_t(plugin), SIGKILL), 0);
        EXPECT_TRUE(driver_.WaitForHostToEnd()) << driver_.error().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, EarlierPictureHeldTest,
                         testing::Values(HolderLeaves::ByTransfer, HolderLeaves::ByBeingKilled),
                         [](const testing::TestParamInfo<HolderLeaves>& info) {
                             return info.param == HolderLeaves::ByTransfer ? "Transfer" : "Killed";
                         });

// The host on a session bus of the test's own, made before the desktop that starts the
// programs takes its environment, so that the test may end it.
class HostOnOwnBusTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (!HasFailure())
            QDir(folder_).removeRecursively();
    }

    // Members are built in the order they are declared, so the bus must stay above driver_;
    // otherwise the programs would be started with an environment taken before this bus existed.
    std::unique_ptr<test::PrivateSessionBus> bus_ = test::PrivateSessionBus::Start();
    QString folder_ = ScreenshotFolder();
    RoundTripDriver driver_{folder_};
};

TEST_F(HostOnOwnBusTest, TheHostSaysSoWhenTheSessionBusEndsForGood)
{
    ASSERT_TRUE(driver_.ready()) << "Xvfb did not start";
    const QString picture = QDir(folder_).filePath(QStringLiteral("sample.bmp"));
    ASSERT_TRUE(MakeSamplePicture().save(picture, "BMP"));
    ASSERT_TRUE(driver_.StartHost(HostProgram(), {picture})) << driver_.error().toStdString();
    // Waits for the picture first, so the bus is taken away from a host that is up and running,
    // not from one still starting.
    ASSERT_TRUE(driver_.WaitForHostToShow(picture)) << driver_.error().toStdString();

    // Destroying the object ends the bus in the middle of the test, and no other takes its place.
    bus_.reset();
    // The host tries to connect again for 10 s; the message is awaited for 20 s.
    ASSERT_TRUE(driver_.WaitForMessage(QStringLiteral("Varnel"))) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.DismissMessage(QStringLiteral("Varnel"))) << driver_.error().toStdString();
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

// Gives the file as an argument instead of using the dialog, then runs the plug-in and fetches,
// which proves that the picture was published and not merely drawn.
TEST_F(RoundTripTest, TheHostOpensAndPublishesThePictureNamedOnItsCommandLine)
{
    ASSERT_TRUE(driver_.StartHost(HostProgram(), {picture_})) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.WaitForHostToShow(picture_)) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.RunPlugin()) << "Run Plugin is enabled once the picture is published: "
                                     << driver_.error().toStdString();
    EXPECT_TRUE(driver_.GetData()) << driver_.error().toStdString();
}

TEST_F(RoundTripTest, TheHostReportsABadFileNamedOnItsCommandLineAndStaysOpen)
{
    const QString broken = QDir(folder_).filePath(QStringLiteral("broken.bmp"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Starts with BM, the mark of a BMP file, but what follows is no valid header, so the file
    // exists and can be read yet does not decode.
    file.write("BM this is not a picture");
    // QFile buffers its writes; closing puts the bytes on disk before the host reads them.
    file.close();
    ASSERT_TRUE(driver_.StartHost(HostProgram(), {broken})) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.WaitForMessage(QStringLiteral("Varnel"))) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.DismissMessage(QStringLiteral("Varnel"))) << driver_.error().toStdString();
    // The message had the same title as the main window, so it must be gone before this can show
    // that the host stayed open.
    EXPECT_TRUE(driver_.desktop().WindowExists(QStringLiteral("Varnel")));
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

TEST_F(RoundTripTest, PluginAloneReportsTheMissingHost)
{
    ASSERT_TRUE(driver_.StartPluginAlone()) << driver_.error().toStdString();
    // The baseline for the last check: a failed fetch must leave the picture area as it was at the
    // start.
    const QImage started = driver_.ShotPlugin(QStringLiteral("started"));
    driver_.ClickPlugin(plugin_layout::kGetData);
    ASSERT_TRUE(driver_.WaitForMessage(QStringLiteral("Plugin"))) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.DismissMessage(QStringLiteral("Plugin"))) << driver_.error().toStdString();
    EXPECT_TRUE(driver_.desktop().WindowExists(QStringLiteral("Plugin"))) << "the plug-in ended";
    EXPECT_TRUE(SamePixels(driver_.ShotPlugin(QStringLiteral("after")), started, plugin_layout::kPicture));
}

} // namespace
} // namespace varnel::e2e
