#pragma once

#include <QRect>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Xlib's own names stay in the source: its macros clash with Qt's.
struct _XDisplay;

namespace varnel::bench {

using WindowId = unsigned long;

// A region of a window as the X server holds it, read through shared memory: on a virtual
// display without a compositor that is what the screen shows.
class RegionShot {
public:
    RegionShot(_XDisplay* display, WindowId window, QRect region);
    ~RegionShot();
    RegionShot(const RegionShot&) = delete;
    RegionShot& operator=(const RegionShot&) = delete;

    bool Take();
    bool SameAs(const RegionShot& other) const;
    bool AllBlack() const;
    void CopyFrom(const RegionShot& other);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// One connection to a virtual display for finding windows, clicking into them with
// XTest and watching their pixels.
class ScreenProbe {
public:
    explicit ScreenProbe(const QString& displayName);
    ~ScreenProbe();
    ScreenProbe(const ScreenProbe&) = delete;
    ScreenProbe& operator=(const ScreenProbe&) = delete;

    bool ready() const { return display_ != nullptr; }
    _XDisplay* display() const { return display_; }

    // The newest viewable top-level window with exactly this title.
    std::optional<WindowId> FindWindow(const QString& title);
    std::optional<WindowId> WaitForWindow(const QString& title, std::chrono::milliseconds bound);
    bool WaitForWindowGone(const QString& title, std::chrono::milliseconds bound);
    QRect ClientRect(WindowId window);
    pid_t WindowPid(WindowId window);

    // Moves the pointer to (x, y) of the window and presses the first button; Release lets
    // it go and returns when the server has the event.
    void Press(WindowId window, int x, int y);
    void Release();

private:
    _XDisplay* display_ = nullptr;
    unsigned long pidAtom_ = 0;
};

// Polls until done() holds or bound has passed; true when it held.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);

// The peak resident memory (VmHWM) of a running process, in MiB, or -1.
double PeakResidentMiB(pid_t pid);

} // namespace varnel::bench
