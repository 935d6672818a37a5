/*
 * Sees a program's widgets as assistive technology does, through a Python script that prints one
 * JSON object per line. ScreenReader runs the script afresh for each read and turns the lines into
 * a flat list in which depth carries the nesting; its waits repeat such reads once StartBus has
 * brought up the accessibility bus. AnnouncementListener keeps one script running and queues what
 * it reports until a wait claims it.
 */
#include "screen_reader.h"

#include "support/wait_until.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <chrono>

namespace varnel::e2e {
namespace {

constexpr int kReadTimeoutMs = 15000;

// The values must stand in the field order of AccessibleNode. An absent key reads as 0, empty or
// false, so a line that is not JSON becomes a nameless node at depth 0, which Named passes over.
AccessibleNode ToNode(const QJsonObject& object)
{
    return {object.value(QStringLiteral("depth")).toInt(), object.value(QStringLiteral("role")).toString(),
            object.value(QStringLiteral("name")).toString(), object.value(QStringLiteral("description")).toString(),
            object.value(QStringLiteral("focused")).toBool(), object.value(QStringLiteral("enabled")).toBool()};
}

QString Describe(const std::vector<AccessibleNode>& tree)
{
    QString text;
    for (const AccessibleNode& node : tree)
        text += QStringLiteral("%1%2 '%3' '%4'%5%6\n")
                    .arg(QString(node.depth * 2, u' '), node.role, node.name, node.description,
                         node.focused ? QStringLiteral(" [focused]") : QString(),
                         node.enabled ? QString() : QStringLiteral(" [disabled]"));
    return text;
}

// terminate comes first so that the process can clean up; kill follows only when three seconds
// were not enough. The last wait reaps it, and returns at once if it has already ended.
void Stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished(3000);
}

// Each read starts a reader process, which paces the polls by itself.
bool Poll(const std::function<bool()>& done, int timeoutMs)
{
    return test::WaitUntil(done, std::chrono::milliseconds(timeoutMs));
}

} // namespace

ScreenReader::ScreenReader(QProcessEnvironment environment) : environment_(std::move(environment)) {}

ScreenReader::~ScreenReader() { Stop(launcher_); } // it takes its bus daemon along

std::optional<QByteArray> ScreenReader::Run(qint64 pid)
{
    QProcess reader;
    reader.setProcessEnvironment(environment_);
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QStringLiteral(VARNEL_SYSTEM_PYTHON),
                 {QStringLiteral(VARNEL_ACCESSIBLE_TREE_SCRIPT), QString::number(pid)});
    if (!reader.waitForFinished(kReadTimeoutMs)) {
        reader.kill();
        reader.waitForFinished();
        lastSeen_ = QStringLiteral("(the accessible tree could not be read in time)");
        return std::nullopt;
    }
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        lastSeen_ = QStringLiteral("(no accessible tree: reader exit code %1)").arg(reader.exitCode());
        return std::nullopt;
    }
    return reader.readAllStandardOutput();
}

bool ScreenReader::StartBus()
{
    launcher_.setProcessEnvironment(environment_);
    launcher_.setProcessChannelMode(QProcess::ForwardedChannels);
    launcher_.start(QStringLiteral(VARNEL_AT_SPI_BUS_LAUNCHER), {QStringLiteral("--launch-immediately")});
    if (!launcher_.waitForStarted(kReadTimeoutMs)) {
        lastSeen_ = QStringLiteral("(the accessibility bus launcher did not start)");
        return false;
    }
    // A launcher that has started may not answer yet, so a read with process id 0 serves as the
    // probe: only its success counts, and its output is dropped.
    return Poll([&] { return Run(0).has_value(); }, 20000);
}

std::vector<AccessibleNode> ScreenReader::Tree(qint64 pid)
{
    const auto output = Run(pid);
    if (!output)
        return {};
    std::vector<AccessibleNode> tree;
    for (const QByteArray& line : output->split('\n'))
        if (!line.trimmed().isEmpty())
            tree.push_back(ToNode(QJsonDocument::fromJson(line).object()));
    lastSeen_ = Describe(tree);
    return tree;
}

std::vector<AccessibleNode> ScreenReader::WaitForTree(qint64 pid, int timeoutMs)
{
    std::vector<AccessibleNode> tree;
    // The program registers first and adds its window when it shows.
    Poll([&] { return (tree = Tree(pid)).size() > 1; }, timeoutMs);
    // After a timeout this is the last read, perhaps empty or a single node, so callers must check
    // what they got.
    return tree;
}

bool ScreenReader::WaitForFocus(qint64 pid, const QString& name, int timeoutMs)
{
    return Poll(
        [&] {
            // The first focused node that is not a frame decides, even against a match further on.
            // With the frame Varnel and the button Open both focused, only the name Open succeeds.
            for (const AccessibleNode& node : Tree(pid))
                if (node.focused && node.role != QLatin1String("frame"))
                    return node.name == name;
            return false;
        },
        timeoutMs);
}

bool ScreenReader::WaitForEnabled(qint64 pid, const QString& name, bool enabled, int timeoutMs)
{
    return Poll(
        [&] {
            const auto node = Named(Tree(pid), name);
            // A missing node satisfies neither value, so waiting for a disabled one also waits for
            // it to exist.
            return node && node->enabled == enabled;
        },
        timeoutMs);
}

AnnouncementListener::AnnouncementListener(QProcessEnvironment environment)
{
    listener_.setProcessEnvironment(std::move(environment));
    listener_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

AnnouncementListener::~AnnouncementListener() { Stop(listener_); }

bool AnnouncementListener::Start()
{
    listener_.start(QStringLiteral(VARNEL_SYSTEM_PYTHON),
                    {QStringLiteral(VARNEL_ACCESSIBLE_TREE_SCRIPT), QStringLiteral("--announcements")});
    return Poll(
        [&] {
            ReadLines();
            // This must be the first line heard. It is not JSON, so ReadLines keeps it in heard_
            // and queues no announcement for it.
            return heard_.startsWith(QLatin1String("listening\n"));
        },
        kReadTimeoutMs);
}

void AnnouncementListener::ReadLines()
{
    // Only whole lines are taken, so a JSON object still arriving stays buffered until a later
    // call.
    while (listener_.canReadLine()) {
        const QByteArray line = listener_.readLine();
        heard_ += QString::fromUtf8(line);
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!object.isEmpty())
            unanswered_.push_back({object.value(QStringLiteral("pid")).toInteger(),
                                   object.value(QStringLiteral("role")).toString(),
                                   object.value(QStringLiteral("name")).toString(),
                                   object.value(QStringLiteral("description")).toString()});
    }
}

bool AnnouncementListener::WaitFor(qint64 pid, const QString& name, const QString& description, int timeoutMs)
{
    return Poll(
        [&] {
            ReadLines();
            const auto answer = std::find_if(unanswered_.begin(), unanswered_.end(), [&](const Announcement& heard) {
                return heard.pid == pid && heard.name == name && heard.description == description;
            });
            if (answer == unanswered_.end())
                return false;
            // Each announcement answers one wait. After A, B, A are heard, waits for B, A and A
            // succeed, and a further wait for A needs a new announcement. Those nobody asked for
            // stay queued.
            unanswered_.erase(answer);
            return true;
        },
        timeoutMs);
}

// Returns a copy, so the result outlives a temporary tree such as the one WaitForEnabled passes.
// Depth 0 is skipped, so a root that shares its name with a node inside is not returned in that
// node's place.
std::optional<AccessibleNode> Named(const std::vector<AccessibleNode>& tree, const QString& name)
{
    for (const AccessibleNode& node : tree)
        if (node.depth > 0 && node.name == name)
            return node;
    return std::nullopt;
}

} // namespace varnel::e2e
