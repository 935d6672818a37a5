// Both real programs on a virtual display, used with the keyboard alone (xdotool) and read
// as a screen reader reads them (AT-SPI): every step waits for what the reader is told.
#include "round_trip_driver.h"
#include "sample_picture.h"
#include "screen_reader.h"
#include "screenshot_folder.h"

#include "client/client_process.h"
#include "support/wait_until.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

// QString lives in the global namespace, so googletest finds this by argument-dependent lookup
// only if it stands there too, outside varnel::e2e. Without it a failed EXPECT_EQ on two QStrings
// would print them character by character instead of as quoted text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace varnel::e2e {
namespace {

using namespace std::chrono_literals;

// One object that ExpectTree looks for. description comes last and has a default, so an entry may
// give three values; the default is then compared like a given text, not skipped.
struct Expected {
    const char* role;
    const char* name;
    bool enabled;
    const char* description = "";
};

// Starts the display, the accessibility bus and the listener for each test, and leaves it to the
// test to start the programs. The helpers act through the desktop and judge by what reader_ and
// announcements_ report. Their ASSERTs return from the helper alone, so a test wraps the calls in
// ASSERT_NO_FATAL_FAILURE to stop there as well.
class KeyboardOnlyTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(driver_.ready()) << "Xvfb did not start";
        // Must come before a test starts a program, because a process takes its environment at its
        // start. reader_ and announcements_ already hold their own copies from construction, which
        // this does not change.
        driver_.desktop().SetEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        ASSERT_TRUE(reader_.StartBus()) << "no accessibility bus: " << reader_.lastSeen().toStdString();
        // Comes after StartBus, since the listener needs the accessibility bus to be there.
        ASSERT_TRUE(announcements_.Start()) << "nobody listens to announcements: " << announcements_.heard().toStdString();
    }

    // The screenshots stay only when they have something to show.
    void TearDown() override
    {
        // HasFailure also counts EXPECT failures and those in SetUp. The folder holds the sample
        // picture of a test as well, so that goes or stays with the screenshots.
        if (!HasFailure())
            QDir(folder_).removeRecursively();
    }

    Desktop& desktop() { return driver_.desktop(); }

    // The program's window, with the keyboard focus.
    QString FocusWindow(const QString& title)
    {
        const auto window = desktop().WaitForWindow(title);
        // The wait is bounded; an empty result tells the caller that the window did not appear in
        // time.
        if (!window)
            return {};
        desktop().Focus(*window);
        return *window;
    }

    // The objects are there with these roles, names and enabled states.
    void ExpectTree(qint64 pid, std::initializer_list<Expected> expected)
    {
        // Waits for the window, then judges this one snapshot without asking again. A state that
        // changes later, such as a button becoming enabled, needs WaitForEnabled instead.
        const std::vector<AccessibleNode> tree = reader_.WaitForTree(pid);
        ASSERT_FALSE(tree.empty()) << reader_.lastSeen().toStdString();
        for (const Expected& object : expected) {
            SCOPED_TRACE(object.name);
            // The lookup is by name and takes the first match, so two objects of one name could
            // not be told apart here. The program itself is passed over, which lets "Varnel" mean
            // the frame.
            const auto node = Named(tree, QString::fromLatin1(object.name));
            ASSERT_TRUE(node.has_value()) << reader_.lastSeen().toStdString();
            EXPECT_EQ(node->role, QLatin1String(object.role));
            EXPECT_EQ(node->enabled, object.enabled);
            EXPECT_EQ(node->description, QString::fromUtf8(object.description));
        }
        // Goes through the whole tree, so that objects missing from the expected list are checked
        // for stray blanks too.
        for (const AccessibleNode& node : tree)
            EXPECT_EQ(node.name, node.name.trimmed()) << "a name keeps the blanks of its caption";
    }

    // Presses keys and waits for the focus to land on the object named focused.
    void Press(const char* keys, qint64 pid, const char* focused)
    {
        // The key names no window and goes wherever the keyboard focus is, so the program's window
        // must have been focused before.
        desktop().Key(QString::fromLatin1(keys));
        // A wait for an object that already has the focus would pass at once and prove nothing
        // about the key, so name an object other than the current one.
        ASSERT_TRUE(reader_.WaitForFocus(pid, QString::fromLatin1(focused)))
            << keys << " did not move the focus to " << focused << "; the reader sees:\n"
            << reader_.lastSeen().toStdString();
    }

    void ExpectFocus(qint64 pid, const char* focused)
    {
        ASSERT_TRUE(reader_.WaitForFocus(pid, QString::fromLatin1(focused)))
            << "the focus is not on " << focused << "; the reader sees:\n"
            << reader_.lastSeen().toStdString();
    }

    // Waits until the program has announced the picture area's new description.
    void ExpectAnnounced(qint64 pid, const char* description)
    {
        // An announcement made before this call still counts, because the listener keeps those not
        // yet waited for. A test may therefore check other things between the key and this wait.
        ASSERT_TRUE(announcements_.WaitFor(pid, QStringLiteral("Picture"), QString::fromUtf8(description)))
            << "not announced: " << description << "; heard:\n"
            << announcements_.heard().toStdString();
    }

    // Waits until the area of the window's screenshot changes from before.
    bool WaitForChange(const QString& window, const QImage& before, const QRect& area, const QString& step)
    {
        // Takes a new screenshot for each look and ends at the first difference within area.
        // before must be taken ahead of the key that causes the change, or the change may already
        // be in it.
        return test::WaitUntil(
            [&] { return !SamePixels(desktop().Screenshot(window, step), before, area); }, 20s);
    }

    // The order of these members matters: each initializer uses the one declared above it, and
    // destruction runs backwards, so the listener and the reader end before the driver whose
    // desktop they were set up from.
    QString folder_ = ScreenshotFolder();
    RoundTripDriver driver_{folder_};
    ScreenReader reader_{driver_.desktop().environment()};
    AnnouncementListener announcements_{driver_.desktop().environment()};
};

TEST_F(KeyboardOnlyTest, TheHostIsNamedForAScreenReaderAndWorksFromTheKeyboard)
{
    ASSERT_TRUE(driver_.StartHost()) << driver_.error().toStdString();
    const qint64 host = driver_.hostPid();
    const QString window = FocusWindow(QStringLiteral("Varnel"));
    ASSERT_FALSE(window.isEmpty());
    ASSERT_NO_FATAL_FAILURE(ExpectTree(host, {{"frame", "Varnel", true},
                                              {"tool bar", "Commands", true},
                                              {"push button", "Open", true},
                                              {"push button", "Run Plugin", false},
                                              {"push button", "Exit", true},
                                              {"image", "Picture", true, "no picture"}}));

    ASSERT_NO_FATAL_FAILURE(ExpectFocus(host, "Open"));
    ASSERT_NO_FATAL_FAILURE(Press("Tab", host, "Exit")); // past the disabled Run Plugin
    ASSERT_NO_FATAL_FAILURE(Press("Tab", host, "Picture"));
    ASSERT_NO_FATAL_FAILURE(Press("shift+Tab", host, "Exit"));
    ASSERT_NO_FATAL_FAILURE(Press("shift+Tab", host, "Open"));

    desktop().Key(QStringLiteral("space"));
    // Escape must wait for the dialog to have the focus; sent earlier, it would go to the main
    // window and leave the dialog open.
    ASSERT_TRUE(desktop().WaitForFocusedWindow(QStringLiteral("Open File"))) << "Space did not press Open";
    desktop().Key(QStringLiteral("Escape"));
    ASSERT_TRUE(desktop().WaitForWindowGone(QStringLiteral("Open File")));
    // The cancelled Open published the empty area, so Run Plugin now takes its turn.
    ASSERT_TRUE(reader_.WaitForEnabled(host, QStringLiteral("Run Plugin"), true)) << reader_.lastSeen().toStdString();
    desktop().Focus(window);
    ASSERT_NO_FATAL_FAILURE(ExpectFocus(host, "Open"));
    // The same Tab that went from Open to Exit above now stops at Run Plugin, because the button
    // is enabled.
    ASSERT_NO_FATAL_FAILURE(Press("Tab", host, "Run Plugin"));
    ASSERT_NO_FATAL_FAILURE(Press("Tab", host, "Exit"));

    desktop().Key(QStringLiteral("Return"));
    ASSERT_TRUE(desktop().WaitForWindowGone(QStringLiteral("Varnel"))) << "Enter did not press Exit";
    // A window that is gone does not prove that the process ended, so that is awaited separately.
    ASSERT_TRUE(driver_.WaitForHostToEnd()) << driver_.error().toStdString();
}

TEST_F(KeyboardOnlyTest, APictureTakesTheWholeRoadFromTheKeyboard)
{
    const QString picture = QDir(folder_).filePath(QStringLiteral("sample.bmp"));
    ASSERT_TRUE(MakeSamplePicture().save(picture, "BMP"));
    ASSERT_TRUE(driver_.StartHost()) << driver_.error().toStdString();
    const qint64 host = driver_.hostPid();
    const QString hostWindow = FocusWindow(QStringLiteral("Varnel"));
    ASSERT_NO_FATAL_FAILURE(ExpectFocus(host, "Open"));
    desktop().Key(QStringLiteral("Return"));
    ASSERT_TRUE(driver_.ChooseInDialog(picture)) << "Enter did not press Open: " << driver_.error().toStdString();
    ASSERT_TRUE(reader_.WaitForEnabled(host, QStringLiteral("Run Plugin"), true)) << reader_.lastSeen().toStdString();
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(host, "sample.bmp, 618 x 449 pixels"));
    desktop().Focus(hostWindow);
    ASSERT_NO_FATAL_FAILURE(Press("Tab", host, "Run Plugin"));
    // The reference for what Get Data must bring, taken before the plug-in is started.
    const QImage opened = desktop().Screenshot(hostWindow, QStringLiteral("keyboard-opened"));
    desktop().Key(QStringLiteral("space"));

    const QString pluginWindow = FocusWindow(QStringLiteral("Plugin"));
    ASSERT_FALSE(pluginWindow.isEmpty()) << "Space did not press Run Plugin";
    // The host starts the plug-in, so its process id is asked of its window; 0 means that none was
    // found.
    const qint64 plugin = desktop().WindowProcess(pluginWindow);
    ASSERT_NE(plugin, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectTree(plugin, {{"frame", "Plugin", true},
                                                {"push button", "Get Data", true},
                                                {"push button", "Modify Image", false},
                                                {"push button", "Close Plugin & Transfer Data", true},
                                                {"image", "Picture", true, "no picture yet: Get Data fetches Varnel's"}}));
    // The plug-in's own tab order: Modify Image, the picture, Get Data, Close.
    ASSERT_NO_FATAL_FAILURE(ExpectFocus(plugin, "Picture"));
    // Modify Image is first in the tab order but still disabled, which is why the focus began on
    // the picture and one Tab reaches Get Data.
    ASSERT_NO_FATAL_FAILURE(Press("Tab", plugin, "Get Data"));
    desktop().Key(QStringLiteral("space"));
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            return RoundTripDriver::PluginShowsHostPicture(
                desktop().Screenshot(pluginWindow, QStringLiteral("keyboard-fetched")), opened);
        },
        20s))
        << "Space did not press Get Data";
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(plugin, "Varnel's picture, 593 x 377 pixels"));
    // Modify Image must be enabled before the Tabs below: from Close the order wraps to its first
    // stop, and a disabled Modify Image would be skipped in favour of the picture.
    ASSERT_TRUE(reader_.WaitForEnabled(plugin, QStringLiteral("Modify Image"), true)) << reader_.lastSeen().toStdString();

    ASSERT_NO_FATAL_FAILURE(Press("Tab", plugin, "Close Plugin & Transfer Data"));
    ASSERT_NO_FATAL_FAILURE(Press("Tab", plugin, "Modify Image"));
    const QImage fetched = desktop().Screenshot(pluginWindow, QStringLiteral("keyboard-fetched"));
    desktop().Key(QStringLiteral("Return"));
    ASSERT_TRUE(WaitForChange(pluginWindow, fetched, plugin_layout::kPicture, QStringLiteral("keyboard-modified")))
        << "Enter did not press Modify Image";

    // Backwards from the first stop wraps to the last, Close.
    ASSERT_NO_FATAL_FAILURE(Press("shift+Tab", plugin, "Close Plugin & Transfer Data"));
    const QImage before = desktop().Screenshot(hostWindow, QStringLiteral("keyboard-before-transfer"));
    desktop().Key(QStringLiteral("Return"));
    ASSERT_TRUE(desktop().WaitForWindowGone(QStringLiteral("Plugin"))) << "Enter did not press Close";
    // An EXPECT, so that the announcement below is checked even when the repaint did not come.
    EXPECT_TRUE(WaitForChange(hostWindow, before, host_layout::kPicture, QStringLiteral("keyboard-transferred")))
        << "the host did not show the returned picture";
    // The returned grid has the plug-in's area's size plus its extra column and row.
    ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(host, "sample.bmp, 594 x 378 pixels changed by another program"));
}

TEST_F(KeyboardOnlyTest, EveryPictureThatAnotherProgramPutsIsAnnounced)
{
    const QString picture = QDir(folder_).filePath(QStringLiteral("sample.bmp"));
    ASSERT_TRUE(MakeSamplePicture().save(picture, "BMP"));
    ASSERT_TRUE(driver_.StartHost(HostProgram(), {picture})) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.WaitForHostToShow(picture)) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.RunPlugin()) << driver_.error().toStdString(); // from now on the host shows changes
    // Two rounds, because the second put leaves the description's text as it was: a host that
    // announced only a differing text would pass the first round and fail the second.
    for (int put = 1; put <= 2; ++put) {
        SCOPED_TRACE(put);
        const test::ClientRun run = test::RunClient({QStringLiteral("put"), picture});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // In the same words each time, and announced each time.
        ASSERT_NO_FATAL_FAILURE(ExpectAnnounced(driver_.hostPid(), "sample.bmp, 618 x 449 pixels changed by another program"));
    }
}

TEST_F(KeyboardOnlyTest, ThePlugInAloneReportsTheMissingHostWhenGetDataIsPressedByKey)
{
    ASSERT_TRUE(driver_.StartPluginAlone()) << driver_.error().toStdString();
    const QString window = FocusWindow(QStringLiteral("Plugin"));
    const qint64 plugin = desktop().WindowProcess(window);
    ASSERT_NE(plugin, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectFocus(plugin, "Picture"));
    ASSERT_NO_FATAL_FAILURE(Press("Tab", plugin, "Get Data"));
    desktop().Key(QStringLiteral("space"));
    ASSERT_TRUE(driver_.WaitForMessage(QStringLiteral("Plugin"))) << "Space did not press Get Data";
    ASSERT_TRUE(driver_.DismissMessage(QStringLiteral("Plugin"))) << driver_.error().toStdString();
    // Asked after the dismissal, since the message was awaited under the same title as the
    // plug-in's own window.
    EXPECT_TRUE(desktop().WindowExists(QStringLiteral("Plugin"))) << "the plug-in ended";
}

} // namespace
} // namespace varnel::e2e
