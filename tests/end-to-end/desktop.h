#pragma once

#include "virtual_display.h"

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace varnel::e2e {

// Drives real programs on a virtual display as a person would: real input events
// through xdotool, real screenshots through xwd. Every wait is bounded; a step that
// runs out of time saves a screenshot and says where it is.
class Desktop {
public:
    // Screenshots go to screenshotFolder; the programs get this display, the process's
    // session bus and data folder.
    explicit Desktop(QString screenshotFolder);
    ~Desktop();

    bool ready() const { return !display_.name().isEmpty(); }
    const QString& displayName() const { return display_.name(); }

    // The environment of the programs started from here on, and of the tools.
    const QProcessEnvironment& environment() const { return environment_; }
    void SetEnvironment(const QString& name, const QString& value) { environment_.insert(name, value); }

    // Starts a program detached from the test's stdin, output forwarded.
    QProcess& Start(const QString& program, const QStringList& arguments = {}, const QString& folder = {});

    // The X window id of the visible top-level window with exactly this title, the newest
    // when there are several, and none of those known already.
    std::optional<QString> WaitForWindow(const QString& title, int timeoutMs = 20000, const QStringList& known = {});
    bool WaitForWindowGone(const QString& title, int timeoutMs = 20000);
    // As WaitForWindow, and then until the window has the keyboard: keys sent before that
    // reach the window that had it (a slow program, as under the sanitizers, takes a while).
    std::optional<QString> WaitForFocusedWindow(const QString& title, int timeoutMs = 20000);
    bool WindowExists(const QString& title);
    // The visible top-level windows with exactly this title, oldest first.
    QStringList Windows(const QString& title);

    // The process that shows the window; 0 when the window system does not say.
    qint64 WindowProcess(const QString& window);

    // Gives the window the keyboard focus, as a click on it would with a window manager.
    void Focus(const QString& window);
    // Moves the window's top-left corner to a point of the screen, as a person drags it.
    void Move(const QString& window, QPoint topLeft);
    // Clicks at a point of the window's client area.
    void Click(const QString& window, int x, int y);
    void Type(const QString& text);
    void Key(const QString& keys);

    // The window's client area as it is on screen, saved as step.png.
    QImage Screenshot(const QString& window, const QString& step);
    QString ScreenshotPath(const QString& step) const;

private:
    QString Xdotool(const QStringList& arguments);

    QString folder_;
    VirtualDisplay display_;
    QProcessEnvironment environment_;
    std::vector<std::unique_ptr<QProcess>> programs_;
};

// True when the size-sized regions of a at aOrigin and of b at bOrigin lie inside their
// images and agree at every step-th pixel in both directions.
bool SameRegion(const QImage& a, QPoint aOrigin, const QImage& b, QPoint bOrigin, QSize size, int step = 1);

// True when the two images have the same size and equal pixels inside rect.
bool SamePixels(const QImage& a, const QImage& b, const QRect& rect);

} // namespace varnel::e2e
