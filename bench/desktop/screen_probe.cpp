/*
 * Finds windows on an X display, sends them mouse clicks, reads their pixels and looks up a
 * process's peak memory. ScreenProbe owns the connection, and a RegionShot only borrows it, so
 * shots must be destroyed before their probe. Take fills a shot, which can then be compared with
 * or copied from another of the same size to see whether a region changed. PollUntil bounds the
 * waits for windows and can do the same for shots.
 */
#include "screen_probe.h"

#include <QFile>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace varnel::bench {
namespace {

// A window may go between listing it and asking for its name; that answers "not found",
// where Xlib's default handler would end the program.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

} // namespace

// A null image_ means the set-up failed: Take and SameAs then answer false and CopyFrom does
// nothing. The order of the members matters, because the constructor's braces and the structured
// bindings go by position.
struct RegionShot::Shared {
    Display* display_;
    Window window_;
    QRect region_;
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
    size_t Bytes() const { return size_t(image_->bytes_per_line) * image_->height; }
};

RegionShot::RegionShot(_XDisplay* display, WindowId window, QRect region)
    : shared_(new Shared{display, window, region})
{
    auto& [display_, window_, region_, segment_, image_] = *shared_;
    const int screen = DefaultScreen(display);
    image_ = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, nullptr,
                             &segment_, region.width(), region.height());
    if (!image_)
        return;
    // The size can be computed only now, because XShmCreateImage chose bytes_per_line, which may
    // include padding after each row.
    segment_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    XShmAttach(display, &segment_);
    // XShmAttach is only queued. The round trip makes the server handle it before the segment is
    // marked for removal below.
    XSync(display, False);
    // Gone as soon as both sides have let go, also when this process is killed.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    // A new shot therefore counts as all black until its first Take.
    std::memset(image_->data, 0, size_t(image_->bytes_per_line) * image_->height);
}

RegionShot::~RegionShot()
{
    auto& [display_, window_, region_, segment_, image_] = *shared_;
    if (!image_)
        return;
    // The server lets go first, and the sync makes sure of it before this side unmaps the memory.
    XShmDetach(display_, &segment_);
    XSync(display_, False);
    shmdt(segment_.shmaddr);
    // The pixels lived in the segment just unmapped, so the image must not keep a pointer to them
    // when it is destroyed.
    image_->data = nullptr;
    XDestroyImage(image_);
}

bool RegionShot::Take()
{
    const Shared& s = *shared_;
    // Only the region's corner is passed, in the window's own coordinates; the width and height
    // come from the image.
    return s.image_ && XShmGetImage(s.display_, s.window_, s.image_, s.region_.x(), s.region_.y(), AllPlanes);
}

bool RegionShot::SameAs(const RegionShot& other) const
{
    const Shared& a = *shared_;
    const Shared& b = *other.shared_;
    // The size check comes first so that memcmp never reads past the shorter image.
    return a.image_ && b.image_ && a.Bytes() == b.Bytes() && std::memcmp(a.image_->data, b.image_->data, a.Bytes()) == 0;
}

bool RegionShot::AllBlack() const
{
    const XImage* image = shared_->image_;
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image->data + size_t(image->bytes_per_line) * y);
        // Pixels are read as 32 bits each and the top byte is ignored: 0xFF000000 counts as black,
        // 0x00000100 does not.
        for (int x = 0; x < image->width; ++x)
            if ((row[x] & 0xFFFFFF) != 0)
                return false;
    }
    return true;
}

void RegionShot::CopyFrom(const RegionShot& other)
{
    const Shared& from = *other.shared_;
    if (shared_->image_ && from.image_ && shared_->Bytes() == from.Bytes())
        std::memcpy(shared_->image_->data, from.image_->data, from.Bytes());
}

ScreenProbe::ScreenProbe(const QString& displayName)
    : display_(XOpenDisplay(displayName.toLocal8Bit().constData()))
{
    if (!display_)
        return;
    // Xlib keeps one error handler for the whole process, so this covers other connections too.
    XSetErrorHandler(IgnoreError);
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
}

ScreenProbe::~ScreenProbe()
{
    if (display_)
        XCloseDisplay(display_);
}

std::optional<WindowId> ScreenProbe::FindWindow(const QString& title)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Lists only the root's direct children, so a window nested inside another is not found.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<WindowId> found;
    const QByteArray wanted = title.toUtf8();
    // Bottom to top: the last match is the newest on top.
    for (unsigned int i = 0; i < count; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display_, children[i], &name) && name) {
            if (wanted == name && XGetWindowAttributes(display_, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

std::optional<WindowId> ScreenProbe::WaitForWindow(const QString& title, std::chrono::milliseconds bound)
{
    std::optional<WindowId> found;
    // Each look overwrites found, so after a timeout it is empty.
    PollUntil([&] { return (found = FindWindow(title)).has_value(); }, bound);
    return found;
}

bool ScreenProbe::WaitForWindowGone(const QString& title, std::chrono::milliseconds bound)
{
    // A window that is unmapped but still exists counts as gone too, since FindWindow accepts only
    // viewable ones.
    return PollUntil([&] { return !FindWindow(title); }, bound);
}

QRect ScreenProbe::ClientRect(WindowId window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes))
        return {};
    // The origin is always (0, 0), so the result can serve directly as a RegionShot region
    // covering the whole window.
    return QRect(0, 0, attributes.width, attributes.height);
}

pid_t ScreenProbe::WindowPid(WindowId window)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left, &data) ==
            Success &&
        data) {
        // Xlib hands over format 32 items as longs, 8 bytes each on 64-bit Linux, hence the cast.
        // Without a usable property the result stays 0.
        if (items == 1 && format == 32)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

void ScreenProbe::Press(WindowId window, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTest moves the pointer in screen coordinates: with the window at (100, 50), the point (20,
    // 30) becomes (120, 80). The motion must precede the button event, which lands wherever the
    // pointer is.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
}

void ScreenProbe::Release()
{
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the deadline, so even a bound of zero gets one look.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Leaves the X server and the programs room between two looks.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

double PeakResidentMiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

} // namespace varnel::bench
