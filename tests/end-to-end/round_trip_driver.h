#pragma once

#include "desktop.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace varnel::e2e {

// Where a person clicks in the two windows, in client-area pixels.
namespace host_layout {
inline const QRect kPicture{0, 40, 618, 449};
QPoint Button(int index); // toolbar button 1 (Open), 3 (Run Plugin), 5 (Exit)
} // namespace host_layout

namespace plugin_layout {
inline const QPoint kGetData{8 + 111 / 2, 6 + 29 / 2};
inline const QPoint kModifyImage{129 + 111 / 2, 6 + 29 / 2};
inline const QPoint kCloseAndTransfer{250 + 195 / 2, 6 + 29 / 2};
inline const QRect kPicture{1, 44, 593, 377};
} // namespace plugin_layout

// The steps of one picture's road through both programs, as a person takes them. Each
// step waits, within a bound, for what the person would see, and returns false (with
// error() saying what did not happen and which screenshot shows it) when it does not come.
class RoundTripDriver {
public:
    explicit RoundTripDriver(const QString& screenshotFolder);
    // Drives one more host on other's desktop, as a person with two windows of it; the
    // desktop lasts as long as either driver.
    explicit RoundTripDriver(RoundTripDriver& other);

    bool ready() const { return desktop_.ready(); }
    Desktop& desktop() { return desktop_; }
    // The host's process id once StartHost has run; 0 before.
    qint64 hostPid() const { return hostProcess_ ? hostProcess_->processId() : 0; }
    const QString& error() const { return error_; }

    bool StartHost();
    // Another copy of the host than the build folder's, such as an installed one.
    bool StartHost(const QString& program, const QStringList& arguments = {});
    bool StartPluginAlone();
    // Moves the host's window, so that it and another may sit side by side.
    void PlaceHost(QPoint topLeft) { desktop_.Move(host_, topLeft); }
    bool OpenPicture(const QString& path);
    // Names the picture in the open-file dialog that is up, and waits for the host to show it.
    bool ChooseInDialog(const QString& path);
    bool WaitForHostToShow(const QString& path);
    bool RunPlugin();
    bool GetData();
    bool ModifyImage();
    // Waits for the host to repaint unless the transfer goes to an object it no longer shows.
    bool CloseAndTransfer(bool expectRepaint = true);
    bool ExitHost();
    // Exit, waiting only for the window to go.
    bool CloseHostWindow();
    // Waits for the host program to end, and cleanly.
    bool WaitForHostToEnd();
    bool HostEndsWithin(int milliseconds) { return hostProcess_->waitForFinished(milliseconds); }
    qint64 PluginProcess() { return desktop_.WindowProcess(plugin_); }
    // A click in the plug-in's window that waits for nothing.
    void ClickPlugin(QPoint point) { desktop_.Click(plugin_, point.x(), point.y()); }

    // The message box a program shows over its window, answered with Return.
    bool WaitForMessage(const QString& title);
    bool DismissMessage(const QString& title);

    QImage ShotHost(const QString& step) { return desktop_.Screenshot(host_, step); }
    QImage ShotPlugin(const QString& step) { return desktop_.Screenshot(plugin_, step); }
    QString ShotPath(const QString& step) const { return desktop_.ScreenshotPath(step); }

    // The host's picture area shows picture from its top-left corner.
    static bool HostShows(const QImage& host, const QImage& picture);
    // The plug-in's picture area shows the top-left of the host's.
    static bool PluginShowsHostPicture(const QImage& plugin, const QImage& host);

private:
    bool Fail(const QString& what, const QString& window, const QString& step);
    bool WaitForStartedWindow(const QString& title, const QString& step, QString& window,
                              const QStringList& others = {});
    void WaitForFirstFrame(const QString& window, const QString& step);
    bool WaitForRepaint(const QString& window, const QImage& before, const QString& step);
    // Screenshots the window until condition holds; the last one stays on disk as step.
    std::optional<QImage> ShotWhen(const QString& window, const QString& step,
                                   const std::function<bool(const QImage&)>& condition);

    std::shared_ptr<Desktop> sharedDesktop_;
    Desktop& desktop_;
    QProcess* hostProcess_ = nullptr;
    QString host_;
    QString plugin_;
    QImage hostBeforePlugin_;
    QString error_;
};

// The built programs: the host in bin/, the plug-in in bin/Plugin/.
QString HostProgram();
QString PluginProgram();

} // namespace varnel::e2e
