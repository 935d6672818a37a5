#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <optional>
#include <vector>

namespace varnel::e2e {

// One accessible object as AT-SPI shows it: "frame", "push button", "image"...
struct AccessibleNode {
    int depth = 0; // 0 for the program itself
    QString role;
    QString name;
    QString description;
    bool focused = false;
    bool enabled = false;
};

// Reads, as a screen reader does, what real programs expose on the accessibility bus of
// the test's session bus (Debian's at-spi2-core, which the bus starts on the first ask).
// Every read is bounded; a read that cannot be made comes back empty.
class ScreenReader {
public:
    explicit ScreenReader(QProcessEnvironment environment);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Starts the accessibility bus on the session bus and waits, within a bound, until a
    // reader reaches it. The test's private session bus activates no services, so the
    // launcher is started here. The programs also need QT_LINUX_ACCESSIBILITY_ALWAYS_ON,
    // since no desktop switches accessibility on here.
    bool StartBus();

    // The accessible tree of the program with this process id; empty while it is not on
    // the bus.
    std::vector<AccessibleNode> Tree(qint64 pid);
    // The tree once the program is on the bus with its window, within the bound.
    std::vector<AccessibleNode> WaitForTree(qint64 pid, int timeoutMs = 20000);
    // Waits until the object that has the focus in the program is the one named name.
    bool WaitForFocus(qint64 pid, const QString& name, int timeoutMs = 20000);
    // Waits until the object named name is enabled or disabled as asked.
    bool WaitForEnabled(qint64 pid, const QString& name, bool enabled, int timeoutMs = 20000);

    // What the last read saw, for a failure's message: "role 'name'" a line, focus marked.
    const QString& lastSeen() const { return lastSeen_; }

private:
    std::optional<QByteArray> Run(qint64 pid);

    QProcessEnvironment environment_;
    QProcess launcher_;
    QString lastSeen_;
};

// What an object announced when its description changed, as a screen reader hears it.
struct Announcement {
    qint64 pid = 0;
    QString role;
    QString name;
    QString description;
};

// Hears every change of description that any program on the accessibility bus announces,
// from Start until its end. Programs learn that someone listens when they start, so it
// starts before the programs it listens to.
class AnnouncementListener {
public:
    explicit AnnouncementListener(QProcessEnvironment environment);
    ~AnnouncementListener();
    AnnouncementListener(const AnnouncementListener&) = delete;
    AnnouncementListener& operator=(const AnnouncementListener&) = delete;

    // Waits, within a bound, until it listens.
    bool Start();
    // Waits until the program has announced this description of its object named name;
    // each announcement answers one wait, so two waits need two announcements.
    bool WaitFor(qint64 pid, const QString& name, const QString& description, int timeoutMs = 20000);
    // Everything heard so far, a line each, for a failure's message.
    const QString& heard() const { return heard_; }

private:
    void ReadLines();

    QProcess listener_;
    std::vector<Announcement> unanswered_;
    QString heard_;
};

// The first object in the program (not the program itself) with this name, if any.
std::optional<AccessibleNode> Named(const std::vector<AccessibleNode>& tree, const QString& name);

} // namespace varnel::e2e
