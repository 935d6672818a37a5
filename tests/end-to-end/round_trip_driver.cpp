/*
 * Walks the host and the plug-in through one picture's round trip by clicking in their windows and
 * watching screenshots. The steps build on one another: starting the host fills host_ and
 * hostProcess_, running the plug-in fills hostBeforePlugin_ and plugin_, and later steps rely on
 * these. A typical step clicks, polls through ShotWhen or a window wait, and ends in Fail when the
 * time runs out.
 */
#include "round_trip_driver.h"

#include "support/wait_until.h"

#include <QDir>
#include <QFileInfo>

namespace varnel::e2e {
namespace {

using namespace std::chrono_literals;

QString BinFolder() { return QStringLiteral(VARNEL_BIN_DIR); }

} // namespace

QString HostProgram() { return QDir(BinFolder()).filePath(QStringLiteral("Varnel")); }
QString PluginProgram() { return QDir(BinFolder()).filePath(QStringLiteral("Plugin/Plugin")); }

QPoint host_layout::Button(int index)
{
    // Centres of the toolbar's buttons as the host lays them out.
    switch (index) {
    case 1: return {34, 20};
    case 3: return {127, 20};
    case 5: return {214, 20};
    default: return {};
    }
}

RoundTripDriver::RoundTripDriver(const QString& screenshotFolder)
    : sharedDesktop_(std::make_shared<Desktop>(screenshotFolder)), desktop_(*sharedDesktop_)
{
}

// Shares only the desktop: host_, plugin_ and hostProcess_ start out empty, so the new driver must
// start a host of its own before the steps that use them.
RoundTripDriver::RoundTripDriver(RoundTripDriver& other) : sharedDesktop_(other.sharedDesktop_), desktop_(*sharedDesktop_)
{
}

// The result is always false, so that a step can end with it directly. An empty window means there
// is nothing to photograph; otherwise the new shot replaces any file of the same step.
bool RoundTripDriver::Fail(const QString& what, const QString& window, const QString& step)
{
    if (!window.isEmpty())
        desktop_.Screenshot(window, step);
    error_ = window.isEmpty() ? what : QStringLiteral("%1 (screenshot: %2)").arg(what, desktop_.ScreenshotPath(step));
    return false;
}

std::optional<QImage> RoundTripDriver::ShotWhen(const QString& window, const QString& step,
                                                const std::function<bool(const QImage&)>& condition)
{
    QImage shot;
    // The shot is stored before it is judged, so the image returned is the very one that met the
    // condition. The condition runs once per screenshot and may keep state between calls, as the
    // two-in-a-row checks do.
    if (!test::WaitUntil([&] { return condition(shot = desktop_.Screenshot(window, step)); }, 20s))
        return std::nullopt;
    return shot;
}

bool RoundTripDriver::StartHost() { return StartHost(HostProgram()); }

bool RoundTripDriver::StartHost(const QString& program, const QStringList& arguments)
{
    // Another host's window carries the same title.
    const QStringList others = desktop_.Windows(QStringLiteral("Varnel"));
    // Must come after others is filled, or the new window could be listed there and be passed over
    // for good. Desktop owns the process; hostProcess_ only points to it.
    hostProcess_ = &desktop_.Start(program, arguments);
    return WaitForStartedWindow(QStringLiteral("Varnel"), QStringLiteral("1-host-started"), host_, others);
}

bool RoundTripDriver::WaitForStartedWindow(const QString& title, const QString& step, QString& window,
                                           const QStringList& others)
{
    const auto found = desktop_.WaitForWindow(title, 20000, others);
    if (!found)
        return Fail(QStringLiteral("the window \"%1\" did not appear").arg(title), {}, {});
    window = *found;
    WaitForFirstFrame(window, step);
    return true;
}

void RoundTripDriver::WaitForFirstFrame(const QString& window, const QString& step)
{
    // A new window is black until it first paints; then two screenshots in a row agree.
    QImage previous;
    // exchange stores the new shot and hands back the one before. With shots black, A, B, B, the
    // black one is not stored, A meets a null image, B meets A, and the second B ends the wait.
    ShotWhen(window, step, [&](const QImage& shot) {
        return !shot.isNull() && shot.pixel(0, 0) != qRgb(0, 0, 0) && std::exchange(previous, shot) == shot;
    });
}

bool RoundTripDriver::StartPluginAlone()
{
    // Leaves hostBeforePlugin_ unset, so GetData, which compares with it, needs RunPlugin instead.
    desktop_.Start(PluginProgram(), {}, QFileInfo(PluginProgram()).absolutePath());
    return WaitForStartedWindow(QStringLiteral("Plugin"), QStringLiteral("1-plugin-started"), plugin_);
}

bool RoundTripDriver::OpenPicture(const QString& path)
{
    const QImage before = ShotHost(QStringLiteral("2-host-before-open"));
    const QPoint open = host_layout::Button(1);
    desktop_.Click(host_, open.x(), open.y());
    return ChooseInDialog(path);
}

bool RoundTripDriver::ChooseInDialog(const QString& path)
{
    if (!desktop_.WaitForFocusedWindow(QStringLiteral("Open File")))
        return Fail(QStringLiteral("no open-file dialog with the keyboard"), host_, QStringLiteral("2-no-dialog"));
    // The file name's completion list may pop up while the path is typed and take the first
    // Return for itself, as it would from a person; on a loaded display typed keys can also
    // reach the field before it has focus. So each attempt selects the whole field and types
    // the name again before Return.
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
        // The first attempt types straight into the fresh field. From the second on, ctrl+a makes
        // the new text replace what the last attempt left instead of being added to it.
        if (attempt > 0)
            desktop_.Key(QStringLiteral("ctrl+a"));
        desktop_.Type(path);
        desktop_.Key(QStringLiteral("Return"));
        closed = desktop_.WaitForWindowGone(QStringLiteral("Open File"), 5000);
    }
    if (!closed)
        return Fail(QStringLiteral("the open-file dialog stayed open"), host_, QStringLiteral("2-dialog-stayed"));
    // The dialog leaves its image on the screen until the host has repainted under it.
    return WaitForHostToShow(path);
}

bool RoundTripDriver::WaitForHostToShow(const QString& path)
{
    const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (!ShotWhen(host_, QStringLiteral("2-host-opened"), [&](const QImage& shot) { return HostShows(shot, picture); }))
        return Fail(QStringLiteral("the host did not show the picture"), host_, QStringLiteral("2-host-opened"));
    return true;
}

bool RoundTripDriver::WaitForRepaint(const QString& window, const QImage& before, const QString& step)
{
    // The picture area changes, then two screenshots in a row agree.
    QImage previous = before;
    // previous starts as before, so the first changed shot cannot end the wait alone: shots P, Q,
    // R, R after a before of P succeed at the second R. The picture area decides whether something
    // changed, but the whole window must be still.
    return ShotWhen(window, step, [&](const QImage& shot) {
               return !SamePixels(shot, before, host_layout::kPicture) && std::exchange(previous, shot) == shot;
           })
        .has_value();
}

bool RoundTripDriver::RunPlugin()
{
    // Taken before the click, while the new plug-in window cannot yet cover the host; GetData
    // later compares the plug-in's picture with it.
    hostBeforePlugin_ = ShotHost(QStringLiteral("3-host-run-plugin"));
    const QPoint run = host_layout::Button(3);
    desktop_.Click(host_, run.x(), run.y());
    const auto window = desktop_.WaitForWindow(QStringLiteral("Plugin"));
    if (!window)
        return Fail(QStringLiteral("the plug-in did not start"), host_, QStringLiteral("3-no-plugin"));
    plugin_ = *window;
    WaitForFirstFrame(plugin_, QStringLiteral("4-plugin-started"));
    return true;
}

bool RoundTripDriver::GetData()
{
    desktop_.Click(plugin_, plugin_layout::kGetData.x(), plugin_layout::kGetData.y());
    if (!ShotWhen(plugin_, QStringLiteral("5-plugin-got-data"),
                  [&](const QImage& shot) { return PluginShowsHostPicture(shot, hostBeforePlugin_); }))
        return Fail(QStringLiteral("Get Data did not paint the host's picture"), plugin_,
                    QStringLiteral("5-plugin-got-data"));
    return true;
}

bool RoundTripDriver::ModifyImage()
{
    // Must precede the click: taken later, it could already show the change, and the wait would
    // find no difference.
    const QImage before = ShotPlugin(QStringLiteral("6-plugin-before-modify"));
    desktop_.Click(plugin_, plugin_layout::kModifyImage.x(), plugin_layout::kModifyImage.y());
    if (!ShotWhen(plugin_, QStringLiteral("6-plugin-modified"), [&](const QImage& shot) { return shot != before; }))
        return Fail(QStringLiteral("Modify Image changed nothing"), plugin_, QStringLiteral("6-plugin-modified"));
    return true;
}

bool RoundTripDriver::CloseAndTransfer(bool expectRepaint)
{
    const QImage before = ShotHost(QStringLiteral("7-host-before-transfer"));
    desktop_.Click(plugin_, plugin_layout::kCloseAndTransfer.x(), plugin_layout::kCloseAndTransfer.y());
    if (!desktop_.WaitForWindowGone(QStringLiteral("Plugin")))
        return Fail(QStringLiteral("the plug-in did not end"), plugin_, QStringLiteral("7-plugin-stayed"));
    if (expectRepaint && !WaitForRepaint(host_, before, QStringLiteral("7-host-transferred")))
        return Fail(QStringLiteral("the host did not show the returned picture"), host_,
                    QStringLiteral("7-host-transferred"));
    return true;
}

bool RoundTripDriver::ExitHost() { return CloseHostWindow() && WaitForHostToEnd(); }

bool RoundTripDriver::CloseHostWindow()
{
    const QPoint exit = host_layout::Button(5);
    desktop_.Click(host_, exit.x(), exit.y());
    // Waits by title and not by id, so every visible window titled Varnel has to be gone, another
    // driver's on the same desktop included.
    if (!desktop_.WaitForWindowGone(QStringLiteral("Varnel")))
        return Fail(QStringLiteral("the host did not close"), host_, QStringLiteral("8-host-stayed"));
    return true;
}

// Needs StartHost first. waitForFinished also returns false for a process already seen to end, so
// this must not follow a HostEndsWithin that returned true.
bool RoundTripDriver::WaitForHostToEnd()
{
    // Cleanly: a sanitizer's finding shows here.
    if (!hostProcess_->waitForFinished(20000))
        return Fail(QStringLiteral("the host's window closed but the program goes on"), {}, {});
    if (hostProcess_->exitStatus() != QProcess::NormalExit || hostProcess_->exitCode() != 0)
        return Fail(QStringLiteral("the host ended with exit code %1").arg(hostProcess_->exitCode()), {}, {});
    return true;
}

bool RoundTripDriver::WaitForMessage(const QString& title)
{
    // The program's own window and its message box share the title, hence two.
    if (!test::WaitUntil([&] { return desktop_.Windows(title).size() == 2; }, 20s))
        return Fail(QStringLiteral("no message box titled \"%1\"").arg(title), {}, {});
    return true;
}

bool RoundTripDriver::DismissMessage(const QString& title)
{
    desktop_.Key(QStringLiteral("Return"));
    QStringList left;
    // Exactly one window must be left, which makes front() below valid. If host_ had taken the
    // box's id 31 and the real window is 25, the list shrinks to 25 and host_ is corrected to it.
    if (!test::WaitUntil([&] { return (left = desktop_.Windows(title)).size() == 1; }, 20s))
        return Fail(QStringLiteral("the message box did not close"), {}, {});
    // A message raised during start-up carries the program's title and may have been found
    // first and taken for its window; the one left is the program's.
    if (title == QLatin1String("Varnel"))
        host_ = left.front();
    else if (title == QLatin1String("Plugin"))
        plugin_ = left.front();
    return true;
}

bool RoundTripDriver::HostShows(const QImage& host, const QImage& picture)
{
    // A picture of 640 by 480 is compared over 618 by 449, one of 300 by 200 over its own size, so
    // what the host paints beyond a small picture does not matter.
    const QSize shown = host_layout::kPicture.size().boundedTo(picture.size());
    return SameRegion(host, host_layout::kPicture.topLeft(), picture, {0, 0}, shown, 3);
}

bool RoundTripDriver::PluginShowsHostPicture(const QImage& plugin, const QImage& host)
{
    return SameRegion(plugin, plugin_layout::kPicture.topLeft(), host, host_layout::kPicture.topLeft(),
                      plugin_layout::kPicture.size(), 5);
}

} // namespace varnel::e2e
