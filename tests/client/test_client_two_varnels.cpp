// Two real Varnels on the offscreen platform, each showing a picture file of its own colour:
// varnel-image lists both, newest first, with their pids, file names and sizes, and --pid
// of the older one gets that host's pixels.
#include "client_process.h"

#include "support/wait_until.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;

// Runs two host processes side by side and checks that varnel-image tells them apart. StartHosts
// must run first, since older_ and newer_ are null until then; the test next matches each row of
// the list against the pid its QProcess reports, then asks for pictures with and without --pid.
// Each VarnelHost owns its process from construction to destruction, so a test that stops early
// still ends both hosts.
class VarnelHost {
public:
    explicit VarnelHost(const QString& pictureFile)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(VARNEL_HOST_PROGRAM), {pictureFile});
    }
    ~VarnelHost()
    {
        process_.kill();
        // Waits for the killed process to end, so that QProcess is not destroyed while its program
        // still runs.
        process_.waitForFinished();
    }
    QString pid() const { return QString::number(process_.processId()); }

private:
    QProcess process_;
};

QStringList ListedLines()
{
    // The exit code is not looked at: output without lines gives an empty list, which the waits in
    // StartHosts take as "not yet".
    return RunClient({QStringLiteral("list")}).out.split('\n', Qt::SkipEmptyParts);
}

class TwoVarnels : public testing::Test {
protected:
    QString Picture(const char* name, QColor colour)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        const QString file = folder_.filePath(QString::fromLatin1(name));
        // EXPECT, because gtest's ASSERT macros return without a value and so cannot stand in a
        // function that returns one.
        EXPECT_TRUE(image.save(file));
        return file;
    }

    // Started one after the other, each once it is listed, so their order is known.
    void StartHosts()
    {
        older_ = std::make_unique<VarnelHost>(Picture("red.png", Qt::red));
        ASSERT_TRUE(WaitUntil([] { return ListedLines().size() == 1; }, 30s));
        newer_ = std::make_unique<VarnelHost>(Picture("blue.png", Qt::blue));
        ASSERT_TRUE(WaitUntil([] { return ListedLines().size() == 2; }, 30s));
    }

    // Drops the alpha byte, so opaque red 0xFFFF0000 compares as 0xFF0000. A get that yields no
    // picture gives 0, black, which matches neither host's colour and so fails the comparison.
    QRgb TopLeftOf(const QStringList& options)
    {
        const QImage got = GetPictureWith(options, folder_.filePath(QStringLiteral("got.png")));
        return got.isNull() ? 0 : got.pixel(0, 0) & 0xFFFFFF;
    }

    // Declared before the hosts and so destroyed after them: the picture files outlast the
    // processes that were given them.
    QTemporaryDir folder_;
    std::unique_ptr<VarnelHost> older_;
    std::unique_ptr<VarnelHost> newer_;
};

TEST_F(TwoVarnels, ListNamesBothNewestFirstAndPidReachesTheOlder)
{
    ASSERT_NO_FATAL_FAILURE(StartHosts());
    const QStringList lines = ListedLines();
    ASSERT_EQ(lines.size(), 2);
    // Captures, in order, the pid, the file name, the width and the height; the anchors refuse a
    // row with anything before or after these.
    const QRegularExpression form(QStringLiteral("^/org/varnel/objects/1 (\\d+) Varnel.MyImage (\\w+\\.png), "
                                                 "(\\d+) x (\\d+) pixels$"));
    const QRegularExpressionMatch newest = form.match(lines[0]);
    const QRegularExpressionMatch oldest = form.match(lines[1]);
    ASSERT_TRUE(newest.hasMatch()) << lines[0].toStdString();
    ASSERT_TRUE(oldest.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(newest.captured(1), newer_->pid());
    EXPECT_EQ(newest.captured(2), QStringLiteral("blue.png"));
    EXPECT_EQ(oldest.captured(1), older_->pid());
    EXPECT_EQ(oldest.captured(2), QStringLiteral("red.png"));

    // The size described is the size that info reads from the grid.
    const ClientRun info = RunClient({QStringLiteral("--pid"), older_->pid(), QStringLiteral("info")});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("picture: %1 x %2 pixels\n").arg(oldest.captured(3), oldest.captured(4))))
        << info.out.toStdString();

    // Without --pid the client is expected to reach the newest host, the blue one.
    EXPECT_EQ(TopLeftOf({}), QColor(Qt::blue).rgb() & 0xFFFFFF);
    EXPECT_EQ(TopLeftOf({QStringLiteral("--pid"), older_->pid()}), QColor(Qt::red).rgb() & 0xFFFFFF);
    EXPECT_EQ(TopLeftOf({QStringLiteral("--pid"), newer_->pid()}), QColor(Qt::blue).rgb() & 0xFFFFFF);
}

} // namespace
} // namespace varnel::test
