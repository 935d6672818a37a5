// The host window on Qt's offscreen platform, driven through its toolbar buttons, with the
// dialog, the message box and the shell replaced by recorders.
#include "host/frmMain.h"

#include "broker/pixel_grid.h"
#include "broker/variant.h"
#include "host/self_registration.h"
#include "host/varnel_types.h"
#include "remoting/running_object_table.h"
#include "remoting/table/class_name_owners.h"
#include "shell/launcher.h"
#include "support/accessible_lookup.h"
#include "support/case_name.h"
#include "support/isolated_environment.h"
#include "support/stopped_daemon.h"
#include "support/wait_until.h"
#include "ui/application.h"
#include "ui/common_dialog.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QImage>
#include <QTemporaryDir>
#include <QAbstractButton>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace varnel {
namespace {

// Each test gets a fresh fixture whose window is driven as a user would, by button clicks. What
// the window asks of the open dialog, the message box and the launcher ends up in requests_,
// messages_ and launches_, and chosenFile_ and launchResult_ are the answers it gets back. The
// hooks are process-wide and capture this fixture, so they live only from SetUp to TearDown.
class FrmMainTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes gtest skip the test body but still run TearDown, so the hooks
        // are cleared in that case too.
        ASSERT_EQ(RegisterSelf(), S_OK);
        // The path is read at the moment of the call, so a test sets chosenFile_ before it clicks.
        // An empty path stands for a cancelled dialog.
        ui::SetOpenFileChooser([this](const ui::OpenFileRequest& request) {
            requests_.push_back(request);
            return chosenFile_;
        });
        ui::SetMessageSink([this](const std::string& prompt, const std::string&) { messages_.push_back(prompt); });
        shell::SetLauncher([this](const shell::LaunchRequest& request) {
            launches_.push_back(request);
            return launchResult_;
        });
        ASSERT_TRUE(folder_.isValid());
    }

    void TearDown() override
    {
        // The hooks hold a pointer to this fixture; left in place, they would write into a
        // destroyed object when a later test used them.
        ui::SetOpenFileChooser({});
        ui::SetMessageSink({});
        shell::SetLauncher({});
    }

    // Finds the button by its exact caption among all widgets of the application, so a second
    // window with the same caption would make the choice arbitrary. click() runs the connected
    // handlers before it returns, and does nothing on a disabled button.
    void Click(const char* caption)
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->text() == caption) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no toolbar button " << caption;
    }

    // A picture file of the given size, filled with colour (0x00BBGGRR).
    std::string PictureFile(int width, int height, int32_t colour)
    {
        QImage image(width, height, QImage::Format_RGB32);
        // QColor takes red first, while red is the lowest byte of colour: 0x3366CC gives red 0xCC,
        // green 0x66 and blue 0x33. Every call writes the same picture.bmp, so a second picture
        // replaces the first on disk, and tests that check descriptions rely on that name.
        image.fill(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
        const QString path = folder_.filePath(QStringLiteral("picture.bmp"));
        image.save(path, "BMP");
        return path.toStdString();
    }

    void Open(const std::string& file)
    {
        // An empty file acts as Cancel. The two spaces after the word belong to the caption, which
        // Click compares exactly.
        chosenFile_ = file;
        Click("Open  ");
    }

    // Assigns a grid of the area's size plus one, every value colour, to image.
    static void Assign(MyImage& image, int32_t colour)
    {
        // Allocate takes upper bounds, not counts: indexes run from 0 to 618 and from 0 to 449,
        // which is 619 by 450 cells. Hence the <= in both loops.
        PixelGrid grid = PixelGrid::Allocate(618, 449);
        for (int y = 0; y <= 449; ++y)
            for (int x = 0; x <= 618; ++x)
                grid.Set(x, y, colour);
        Variant value = grid.ToVariant();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(image.put_ImageData(&value), S_OK);
    }

    // Reads the picture back through the object's own property, so it shows what a client would
    // get and not what the window paints. It checks with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    static PixelGrid Stored(MyImage& image)
    {
        Variant value;
        EXPECT_EQ(image.get_ImageData(&value), S_OK);
        return PixelGrid::FromVariant(value);
    }

    bool RunPluginEnabled() { return form_.toolbar().Buttons(3).Enabled(); }

    QTemporaryDir folder_;
    std::string chosenFile_;
    std::vector<ui::OpenFileRequest> requests_;
    std::vector<std::string> messages_;
    std::vector<shell::LaunchRequest> launches_;
    // The host takes 42 as a plug-in that started; a test sets 2 to play a failed start.
    int32_t launchResult_ = 42;
    // Declared last, so the window is destroyed before the folder and the lists it reports into.
    // It is built with the fixture, hence before SetUp installs the hooks.
    frmMain form_;
};

TEST_F(FrmMainTest, ACancelledFirstOpenPublishesTheEmptyArea)
{
    EXPECT_FALSE(RunPluginEnabled());
    // Read before Open, so the published cells are compared with the area as it was while still
    // empty.
    const int32_t background = form_.picture().Point(0, 0);
    Open("");

    EXPECT_TRUE(RunPluginEnabled());
    ASSERT_TRUE(form_.image());
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].title, "Open File");
    EXPECT_EQ(requests_[0].initialFolder, ui::App::Path());
    const PixelGrid grid = Stored(*form_.image().get());
    ASSERT_EQ(grid.UpperBound(1), 618);
    ASSERT_EQ(grid.UpperBound(2), 449);
    for (int y = 0; y <= 449; y += 7)
        for (int x = 0; x <= 618; x += 7) {
            const int32_t expected = x == 618 || y == 449 ? -1 : background;
            ASSERT_EQ(grid.At(x, y), expected) << x << "," << y;
        }
    // The steps of 7 end at x = 616 and y = 448, so the extra column 618 and the extra row 449 are
    // read here. They lie outside the area of 618 by 449 pixels and hold -1.
    EXPECT_EQ(grid.At(618, 0), -1);
    EXPECT_EQ(grid.At(0, 449), -1);
}

TEST_F(FrmMainTest, OpenShowsThePictureAndPublishesIt)
{
    Open(PictureFile(20, 10, 0x3366CC));
    EXPECT_EQ(form_.picture().Point(19, 9), 0x3366CC);
    // A picture 20 pixels wide ends at x = 19, so the first pixel to its right must not have its
    // colour; a stretched picture would reach it.
    EXPECT_NE(form_.picture().Point(20, 9), 0x3366CC) << "the picture is shown unscaled";
    EXPECT_EQ(Stored(*form_.image().get()).At(5, 5), 0x3366CC);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(FrmMainTest, AFileNamedOnTheCommandLineOpensAsOpenDoesWithoutTheDialog)
{
    form_.OpenFile(PictureFile(20, 10, 0x3366CC));
    EXPECT_TRUE(requests_.empty());
    EXPECT_EQ(form_.picture().Point(19, 9), 0x3366CC);
    ASSERT_TRUE(form_.image());
    EXPECT_EQ(Stored(*form_.image().get()).At(5, 5), 0x3366CC);
    // Opening a picture makes the window ignore changes until Run Plugin is clicked, whichever way
    // the file was named.
    EXPECT_TRUE(form_.ignoringChanges());
    EXPECT_TRUE(RunPluginEnabled());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(FrmMainTest, ChangesRepaintOnlyAfterRunPlugin)
{
    Open("");
    const int32_t shown = form_.picture().Point(3, 3);
    // The window ignores changes after Open, so this assignment must reach the stored grid and
    // leave the screen alone.
    Assign(*form_.image().get(), 0x0000FF);
    EXPECT_EQ(Stored(*form_.image().get()).At(3, 3), 0x0000FF) << "the grid changes";
    EXPECT_EQ(form_.picture().Point(3, 3), shown) << "the screen does not, while changes are ignored";

    Click("Run Plugin");
    EXPECT_FALSE(form_.ignoringChanges());
    Assign(*form_.image().get(), 0x00FF00);
    EXPECT_EQ(form_.picture().Point(3, 3), 0x00FF00);
    // The last visible pixel: the grid's column 618 and row 449 have no place on the screen.
    EXPECT_EQ(form_.picture().Point(617, 448), 0x00FF00);
}

// What a screen reader says of the picture area follows what it shows.
TEST_F(FrmMainTest, ThePictureAreaIsDescribedByItsFileAndTheSizeShown)
{
    const auto description = [] { return test::AccessibleDescription(QStringLiteral("Varnel"), QStringLiteral("Picture")); };
    EXPECT_EQ(description(), QStringLiteral("no picture"));
    Open("");
    EXPECT_EQ(description(), QStringLiteral("no picture")) << "a cancelled Open shows none";
    Click("Run Plugin");
    // The bounds 100 and 50 make 101 by 51 cells, which is the size the description has to give.
    PixelGrid small = PixelGrid::Allocate(100, 50);
    Variant value = small.ToVariant();
    ASSERT_EQ(form_.image()->put_ImageData(&value), S_OK);
    EXPECT_EQ(description(), QStringLiteral("101 x 51 pixels from another program"));

    Open(PictureFile(20, 10, 0x3366CC));
    EXPECT_EQ(description(), QStringLiteral("picture.bmp, 20 x 10 pixels"));
    // Larger than the area both ways, so the description gives the part shown, 618 x 449, and not
    // the file's 700 x 500.
    Open(PictureFile(700, 500, 0x3366CC));
    EXPECT_EQ(description(), QStringLiteral("picture.bmp, 618 x 449 pixels")) << "no more than the area shows";
    // Open has made the window ignore changes again, so the description must not mention this one;
    // the same assignment after Run Plugin does change it.
    Assign(*form_.image().get(), 0x0000FF);
    EXPECT_EQ(description(), QStringLiteral("picture.bmp, 618 x 449 pixels")) << "a change that is not shown";
    Click("Run Plugin");
    Assign(*form_.image().get(), 0x0000FF);
    EXPECT_EQ(description(), QStringLiteral("picture.bmp, 618 x 449 pixels changed by another program"));
}

// Open comes first because Run Plugin is disabled until a picture is published, and a click on a
// disabled button would start nothing.
TEST_F(FrmMainTest, RunPluginStartsThePluginBesideTheHost)
{
    Open("");
    Click("Run Plugin");
    Click("Run Plugin");
    ASSERT_EQ(launches_.size(), 2u) << "every click starts one more plug-in";
    EXPECT_EQ(launches_[0].program, ui::App::Path() + "/Plugin/Plugin");
    EXPECT_EQ(launches_[0].workingFolder, ui::App::Path() + "/Plugin/");
    EXPECT_TRUE(launches_[0].arguments.empty());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(FrmMainTest, APluginThatCannotStartIsReported)
{
    Open("");
    launchResult_ = 2;
    Click("Run Plugin");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Plugin/Plugin"), std::string::npos) << messages_[0];
}

TEST_F(FrmMainTest, ASecondOpenListensToTheNewObjectOnly)
{
    Open("");
    // Holding the first object keeps it alive past the second Open. It can then still raise its
    // event, and the second object cannot be given the same address, which would defeat the
    // ASSERT_NE.
    const ComPtr<MyImage> first = form_.image().object();
    Click("Run Plugin");
    Open("");
    const ComPtr<MyImage> second = form_.image().object();
    ASSERT_NE(first, second);
    // The second Open has turned ignoring on again. Without this click the window would pass over
    // the first object's event for that reason alone, and the test would prove nothing about which
    // object it listens to.
    Click("Run Plugin");

    const int32_t shown = form_.picture().Point(3, 3);
    Assign(*first.get(), 0x0000FF);
    EXPECT_EQ(form_.picture().Point(3, 3), shown) << "the earlier object's event no longer reaches the window";
    Assign(*second.get(), 0x00FF00);
    EXPECT_EQ(form_.picture().Point(3, 3), 0x00FF00);
}

// name is both the file's name and the source of the test's name. content is a function, so the
// bytes are made when the test runs and not while the suite is being registered.
struct UnreadableCase {
    const char* name;
    QByteArray (*content)();
};

// gtest finds this by argument lookup and prints the name; otherwise it would dump the struct's
// bytes.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class FrmMainUnreadableTest : public FrmMainTest, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(FrmMainUnreadableTest, AnUnreadableFileChangesNothing)
{
    const QString path = folder_.filePath(QString::fromUtf8(GetParam().name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().content());
    file.close();
    // A pixel low in the area. The cut bitmap holds about 149 of its 449 rows, and these are the
    // bottom ones, from about row 300 down, so a half-decoded picture would show at row 400.
    const int32_t shown = form_.picture().Point(600, 400);

    Open(path.toStdString());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(GetParam().name), std::string::npos) << messages_[0];
    EXPECT_FALSE(form_.image()) << "no object was published";
    EXPECT_FALSE(RunPluginEnabled());
    EXPECT_EQ(form_.picture().Point(600, 400), shown);

    // The second way in must refuse the file with the very same message and again publish nothing.
    form_.OpenFile(path.toStdString()); // as named on the command line
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1], messages_[0]);
    EXPECT_FALSE(form_.image());
}

// Begins with the two letters that mark a bitmap file, so a look at the signature alone would not
// reject it.
QByteArray Garbage() { return "BM this is not a picture"; }

// The first third of a bitmap as tall as the area: its rows run bottom-up, so the third
// that is there is the bottom of the picture.
QByteArray BitmapCutToAThird()
{
    QImage image(618, 449, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.left(bytes.size() / 3);
}

// gtest allows no dot in a test name, so the file names go through CaseName.
INSTANTIATE_TEST_SUITE_P(Files, FrmMainUnreadableTest,
                         testing::Values(UnreadableCase{"broken.bmp", Garbage},
                                         UnreadableCase{"third.bmp", BitmapCutToAThird}),
                         [](const auto& info) { return test::CaseName(info.param.name); });

TEST_F(FrmMainTest, APictureWiderThanTheLoopsOfTheTransferOpensWithItsTopLeftPart)
{
    // 40000 is above 32767, the largest signed 16-bit number. The single red pixel marks the top
    // left corner, so the test can tell which part of the picture is shown.
    QImage image(40000, 500, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.setPixelColor(0, 0, Qt::red);
    const QString path = folder_.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(image.save(path, "PNG"));

    Open(path.toStdString());
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(form_.picture().Point(0, 0), 0x0000FF);
    EXPECT_EQ(form_.picture().Point(617, 448), 0xFF0000);
    EXPECT_EQ(Stored(*form_.image().get()).At(617, 448), 0xFF0000);
}

// Runs busctl as another program on the test's bus, answering its calls meanwhile.
std::pair<int, QString> Busctl(const QStringList& arguments)
{
    QProcess busctl;
    // Error text joins the normal output, so a caller finds the reason of a failed call in the
    // returned string.
    busctl.setProcessChannelMode(QProcess::MergedChannels);
    busctl.start(QStringLiteral("busctl"), QStringList{QStringLiteral("--user"), QStringLiteral("--timeout=10")} + arguments);
    // The objects that busctl asks for live in this process, so a plain blocking wait for its end
    // would keep the question from being answered.
    const bool finished = test::WaitUntil([&] { return busctl.state() == QProcess::NotRunning; });
    EXPECT_TRUE(finished) << "busctl did not finish";
    return {busctl.exitStatus() == QProcess::NormalExit ? busctl.exitCode() : -1,
            QString::fromLocal8Bit(busctl.readAll()).trimmed()};
}

TEST_F(FrmMainTest, UnloadDisconnectsRemoteClients)
{
    Open("");
    const QString name = QStringLiteral("org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C");
    // Open claims the name without waiting for the daemon, which may take another client's
    // question first; a client asks for the owner and stays bound to it, as the broker's
    // proxies do.
    std::pair<int, QString> owner;
    // Asked again until it succeeds: GetNameOwner fails as long as the daemon has not yet handled
    // the claim.
    ASSERT_TRUE(test::WaitUntil([&] {
        owner = Busctl({QStringLiteral("call"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"), QStringLiteral("s"), name});
        return owner.first == 0;
    })) << owner.second.toStdString();
    // Splitting s ":1.7" at the quotes puts :1.7 in field 1; the object path below is cut out the
    // same way.
    const QString process = owner.second.section(QLatin1Char('"'), 1, 1); // s ":1.N"
    const auto [found, lookup] = Busctl({QStringLiteral("call"), process, QStringLiteral("/org/varnel/RunningObjectTable"),
                                         QStringLiteral("org.varnel.Broker.RunningObjectTable"),
                                         QStringLiteral("Lookup"), QStringLiteral("s"),
                                         QString::fromStdString(CLSID_MyImage.ToString())});
    ASSERT_EQ(found, 0) << lookup.toStdString();
    const QString path = lookup.section(QLatin1Char('"'), 1, 1); // o "/org/varnel/objects/N"
    // Addressed to the connection's unique name, so the same command still reaches this process
    // after Unload. Its failure then comes from the object and not from a bus name without an
    // owner.
    const QStringList read{QStringLiteral("get-property"), process, path, QStringLiteral("org.varnel.Varnel._MyImage"),
                           QStringLiteral("ImageData")};
    ASSERT_EQ(Busctl(read).first, 0) << "a remote client reads the published picture";

    form_.Unload();
    const auto [status, output] = Busctl(read);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(output.contains(QStringLiteral("disconnected"), Qt::CaseInsensitive)) << "busctl said: " << output.toStdString();
}

TEST_F(FrmMainTest, UnloadWithdrawsTheObject)
{
    Open("");
    // This reference keeps the object alive through Unload, so its absence from the table
    // afterwards is due to the withdrawal and not to its destruction.
    const ComPtr<MyImage> image = form_.image().object();
    ComPtr<IUnknown> found;
    ASSERT_EQ(GetActiveObject(CLSID_MyImage, nullptr, found.put()), S_OK);
    found.Reset();

    form_.Unload();
    EXPECT_FALSE(form_.image());
    EXPECT_EQ(GetActiveObject(CLSID_MyImage, nullptr, found.put()), MK_E_UNAVAILABLE);
}

std::vector<RunningObjectInfo> ListedPictures()
{
    std::vector<RunningObjectInfo> entries;
    EXPECT_EQ(GetActiveObjects(CLSID_MyImage, &entries), S_OK);
    return entries;
}

// The window withdraws its current picture only: an earlier one that a program still holds
// stays registered, listed as shown by no window, until it is destroyed.
TEST_F(FrmMainTest, UnloadLeavesAnEarlierPictureThatIsHeldRegisteredUntilItIsDestroyed)
{
    Open(PictureFile(20, 10, 0x0000FF));
    ComPtr<MyImage> earlier = form_.image().object();
    Open("");
    ASSERT_EQ(ListedPictures().size(), 2u);
    // The entry gives the size of the published area, 618 x 449, although the file is only 20 x
    // 10; the window's accessible description gives the file's own size.
    EXPECT_EQ(ListedPictures().front().description, "picture.bmp, 618 x 449 pixels");

    form_.Unload();
    // A failed ASSERT returns from the test at once; the destructor clears the remark even then,
    // so that it does not show up in the entries of later tests.
    struct RemarkTakenBack {
        ~RemarkTakenBack() { SetActiveObjectsRemark(""); }
    } remarkTakenBack;
    const std::vector<RunningObjectInfo> listed = ListedPictures();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].description, "picture.bmp, 618 x 449 pixels; window closed");
    ComPtr<IUnknown> found;
    ASSERT_EQ(GetActiveObject(CLSID_MyImage, nullptr, found.put()), S_OK);
    // COM gives one IUnknown pointer per object, so both sides are compared as IUnknown; pointers
    // to different interfaces of one object may differ.
    EXPECT_EQ(found.get(), earlier.As<IUnknown>().get()) << "a newcomer finds the earlier picture";

    // Both references have to go, since either one would keep the earlier picture alive and
    // therefore listed.
    found.Reset();
    earlier.Reset();
    EXPECT_TRUE(ListedPictures().empty());
    EXPECT_EQ(GetActiveObject(CLSID_MyImage, nullptr, found.put()), MK_E_UNAVAILABLE);
}

// The window, shown, while the bus daemon stands still: what Open and Exit send it goes
// out without waiting, and the window repaints meanwhile.
class FrmMainStoppedBusTest : public FrmMainTest, public QObject {
protected:
    void SetUp() override
    {
        FrmMainTest::SetUp();
        // Connecting is the one step that waits for the daemon (at most the probe's bound),
        // so the broker connects first: asking the table does.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        std::vector<RunningObjectInfo> entries;
        ASSERT_EQ(GetActiveObjects(CLSID_MyImage, &entries), S_OK);
        // A filter on the application sees the events of every widget, so a paint of any part of
        // the window counts.
        qApp->installEventFilter(this);
        form_.Show();
        // Waits for the first paint, so that a test which counts paints later does not take the
        // window's first appearance for a repaint.
        ASSERT_TRUE(test::WaitUntil([this] { return paints_ > 0; })) << "the window was never painted";
    }

    void TearDown() override
    {
        qApp->removeEventFilter(this);
        FrmMainTest::TearDown();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints_;
        // False passes the event on; true would swallow it and the window would not be painted.
        return false;
    }

    // The unique name that owns the class name of MyImage, "" when nobody does.
    static QString ClassNameOwner() { return remoting::ClassNameOwner(QDBusConnection::sessionBus(), CLSID_MyImage); }
    static QString Us() { return QDBusConnection::sessionBus().baseService(); }

    // Well inside the broker's call timeout (30 s), which a window that waits would sit out.
    static constexpr std::chrono::seconds kStandStill{5};
    const test::PrivateSessionBus& bus_ = test::TestProgramEnvironment()->bus();
    std::atomic<int> paints_ = 0;
};

TEST_F(FrmMainStoppedBusTest, OpenRepaintsAndPublishesAndTheNameIsClaimedWhenTheDaemonGoesOn)
{
    const std::string picture = PictureFile(40, 30, 0x3366CC);
    test::StoppedDaemon stopped(bus_, kStandStill);
    // Set back after the daemon has stopped, so only paints that happen during Open are counted.
    paints_ = 0;
    Open(picture);
    // An Open that waited for an answer could return only after the guard had set the daemon going
    // again. A guard that has not fired shows that Open did not wait.
    ASSERT_FALSE(stopped.ResumedByGuard()) << "Open waited for the bus daemon";
    EXPECT_GT(paints_, 0) << "the window did not repaint during Open";
    EXPECT_EQ(form_.picture().Point(20, 9), 0x3366CC);
    EXPECT_TRUE(RunPluginEnabled());
    ASSERT_TRUE(form_.image());

    // The daemon has to run before its answer is needed: ClassNameOwner asks it who owns the name.
    // The claim is handled in the daemon's own time, hence the wait.
    stopped.Resume();
    EXPECT_TRUE(test::WaitUntil([] { return ClassNameOwner() == Us(); })) << "the name was not claimed";
    ComPtr<IUnknown> found;
    EXPECT_EQ(GetActiveObject(CLSID_MyImage, nullptr, found.put()), S_OK);
}

// Claim and release are both sent while the daemon stands still. Taken in the wrong order, the
// release would find nothing to give up and the later claim would leave the name owned, so an
// empty owner proves the order.
TEST_F(FrmMainStoppedBusTest, OpenThenExitReachTheDaemonInTheirOrder)
{
    {
        // The inner block ends the standstill before the owner is asked for, a question that needs
        // a running daemon.
        test::StoppedDaemon stopped(bus_, kStandStill);
        Open("");
        form_.Unload();
        ASSERT_FALSE(stopped.ResumedByGuard()) << "Open or Exit waited for the bus daemon";
        EXPECT_FALSE(form_.image());
    }
    // Asked after the claim and the release, on the same connection: answered after both.
    EXPECT_EQ(ClassNameOwner(), QString()) << "the release reached the daemon before the claim";
}

} // namespace
} // namespace varnel
