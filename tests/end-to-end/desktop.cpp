/*
 * Runs programs on a virtual X display and works them from outside with xdotool, xwd and convert,
 * which share the programs' environment. Windows are handled as the id strings xdotool prints: a
 * title lookup yields an id, and input, focus and screenshots then take it. Waiting means
 * repeating a lookup until it fits or the time is up. The region comparisons at the end judge the
 * screenshots.
 */
#include "desktop.h"

#include "support/wait_until.h"

#include <QDir>
#include <QRegularExpression>

namespace varnel::e2e {
namespace {

constexpr int kToolTimeoutMs = 10000;

// Both removals keep Qt programs on the virtual display: an inherited platform choice or Wayland
// session could otherwise win over DISPLAY and put the windows elsewhere.
QProcessEnvironment EnvironmentFor(const QString& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

} // namespace

Desktop::Desktop(QString screenshotFolder)
    : folder_(std::move(screenshotFolder)), environment_(EnvironmentFor(display_.name()))
{
    QDir().mkpath(folder_);
}

// The body runs before the members are destroyed, so the programs end while their display still
// exists. Each gets three seconds to obey terminate and, after kill, three more to be reaped.
Desktop::~Desktop()
{
    for (auto& program : programs_) {
        if (program->state() == QProcess::NotRunning)
            continue;
        program->terminate();
        if (!program->waitForFinished(3000))
            program->kill();
        program->waitForFinished(3000);
    }
}

QProcess& Desktop::Start(const QString& program, const QStringList& arguments, const QString& folder)
{
    // Held by pointer so that the reference returned stays valid when later starts make programs_
    // grow.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment_);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    if (!folder.isEmpty())
        process->setWorkingDirectory(folder);
    process->start(program, arguments);
    process->waitForStarted(kToolTimeoutMs);
    programs_.push_back(std::move(process));
    return *programs_.back();
}

QString Desktop::Xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(environment_);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(kToolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

QStringList Desktop::Windows(const QString& title)
{
    // xdotool takes the name as a regular expression that may match anywhere in a title. The
    // escape and the anchors make it exact, so "Plugin" does not also find "Plugin settings".
    const QString anchored = QStringLiteral("^%1$").arg(QRegularExpression::escape(title));
    const QString found =
        Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), anchored});
    return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool Desktop::WindowExists(const QString& title) { return !Windows(title).isEmpty(); }

std::optional<QString> Desktop::WaitForWindow(const QString& title, int timeoutMs, const QStringList& known)
{
    QString found;
    test::WaitUntil(
        [&] {
            // Looked up afresh on each poll. With 11 known and 11, 25 and 31 listed, 25 and 31
            // remain and 31, the last, is taken.
            QStringList windows = Windows(title);
            windows.removeIf([&](const QString& window) { return known.contains(window); });
            found = windows.isEmpty() ? QString() : windows.last();
            return !found.isEmpty();
        },
        std::chrono::milliseconds(timeoutMs));
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

std::optional<QString> Desktop::WaitForFocusedWindow(const QString& title, int timeoutMs)
{
    const std::optional<QString> window = WaitForWindow(title, timeoutMs);
    if (!window)
        return std::nullopt;
    // -f: the window that has the focus as the server knows it, with no window manager to ask.
    const auto focused = [&] { return Xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}) == *window; };
    if (!test::WaitUntil(focused, std::chrono::milliseconds(timeoutMs)))
        return std::nullopt;
    return window;
}

bool Desktop::WaitForWindowGone(const QString& title, int timeoutMs)
{
    // Hidden windows count as gone too, since Windows lists only visible ones; the program itself
    // may still be running.
    return test::WaitUntil([&] { return !WindowExists(title); }, std::chrono::milliseconds(timeoutMs));
}

qint64 Desktop::WindowProcess(const QString& window)
{
    return Xdotool({QStringLiteral("getwindowpid"), window}).toLongLong();
}

void Desktop::Focus(const QString& window)
{
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

void Desktop::Move(const QString& window, QPoint topLeft)
{
    Xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QString::number(topLeft.x()),
             QString::number(topLeft.y())});
}

void Desktop::Click(const QString& window, int x, int y)
{
    // The coordinates are relative to window, but the click is a separate run and goes to whatever
    // lies under the pointer, so window must not be covered there.
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x), QString::number(y)});
    Xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

void Desktop::Type(const QString& text)
{
    Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

void Desktop::Key(const QString& keys) { Xdotool({QStringLiteral("key"), keys}); }

QString Desktop::ScreenshotPath(const QString& step) const { return QDir(folder_).filePath(step + ".png"); }

QImage Desktop::Screenshot(const QString& window, const QString& step)
{
    const QString path = ScreenshotPath(step);
    QProcess grab;
    grab.setProcessEnvironment(environment_);
    // The window and the path reach the script as $1 and $2, with "grab" filling $0, so the shell
    // does not split or interpret them.
    grab.start(QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("xwd -silent -id \"$1\" | convert xwd:- \"png:$2\""),
                QStringLiteral("grab"), window, path});
    grab.waitForFinished(kToolTimeoutMs);
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

bool SameRegion(const QImage& a, QPoint aOrigin, const QImage& b, QPoint bOrigin, QSize size, int step)
{
    if (!a.rect().contains(QRect(aOrigin, size)) || !b.rect().contains(QRect(bOrigin, size)))
        return false;
    // With step 5 and a width of 593, columns 0, 5 and so on up to 590 are compared. step must be
    // positive, or the loops would not advance.
    for (int y = 0; y < size.height(); y += step)
        for (int x = 0; x < size.width(); x += step)
            if (a.pixel(aOrigin.x() + x, aOrigin.y() + y) != b.pixel(bOrigin.x() + x, bOrigin.y() + y))
                return false;
    return true;
}

bool SamePixels(const QImage& a, const QImage& b, const QRect& rect)
{
    return a.size() == b.size() && SameRegion(a, rect.topLeft(), b, rect.topLeft(), rect.size());
}

} // namespace varnel::e2e
