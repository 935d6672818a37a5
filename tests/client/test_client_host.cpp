// varnel-image and the Python plug-in against the real host on a virtual display: the host
// opens the picture named on its command line, and what the clients read and write is
// checked against the picture file and the host's window on screen.
#include "client_process.h"

#include "end-to-end/round_trip_driver.h"
#include "end-to-end/sample_picture.h"

#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace varnel::test {
namespace {

using namespace std::chrono_literals;
using e2e::RoundTripDriver;
namespace host_layout = e2e::host_layout;

const QSize kPictureArea = host_layout::kPicture.size(); // 618 x 449

QImage Inverted(QImage image, int fromRow, int toRow)
{
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, image.pixel(x, y) ^ 0x00FFFFFF);
    return image;
}

// The host started on a virtual display; screenshots stay only when a test fails.
class HostOnDisplay : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver_.ready()) << "Xvfb did not start"; }

    void TearDown() override
    {
        if (!HasFailure())
            QDir(folder_).removeRecursively();
    }

    void StartHost(const QStringList& arguments = {})
    {
        ASSERT_TRUE(driver_.StartHost(e2e::HostProgram(), arguments)) << driver_.error().toStdString();
    }

    QString File(const char* name) const { return QDir(folder_).filePath(QString::fromLatin1(name)); }

    QString folder_ = QDir::temp().filePath(QStringLiteral("varnel-client-%1-%2")
                                                .arg(QString::fromLatin1(
                                                    testing::UnitTest::GetInstance()->current_test_info()->name()))
                                                .arg(QCoreApplication::applicationPid()));
    RoundTripDriver driver_{folder_};
};

TEST_F(HostOnDisplay, NoPictureIsPublishedBeforeTheFirstOpen)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    const ClientRun run = RunClient({QStringLiteral("get"), File("never-written.png")});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.contains(QStringLiteral("has not opened a picture"))) << run.err.toStdString();
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

// The host with the sample picture opened from its command line, which publishes it as
// Open does.
class ClientWithHost : public HostOnDisplay {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(HostOnDisplay::SetUp());
        const QString file = File("sample.bmp");
        ASSERT_TRUE(e2e::MakeSamplePicture().save(file, "BMP"));
        sample_ = QImage(file).convertToFormat(QImage::Format_RGB32).copy(QRect({0, 0}, kPictureArea));
        ASSERT_NO_FATAL_FAILURE(StartHost({file}));
        ASSERT_TRUE(HostShows(sample_)) << "the host did not show the picture; see " << Shot();
    }

    // The host shows grid changes once it has started its plug-in, as after Run Plugin.
    void LetTheHostShowChanges() { ASSERT_TRUE(driver_.RunPlugin()) << driver_.error().toStdString(); }

    // Waits (bounded) until the host's picture area shows expected from its top-left.
    bool HostShows(const QImage& expected)
    {
        return WaitUntil(
            [&] {
                return e2e::SameRegion(driver_.ShotHost(QStringLiteral("host-shows")), host_layout::kPicture.topLeft(),
                                       expected, {0, 0}, expected.size());
            },
            20s);
    }

    std::string Shot() const { return driver_.ShotPath(QStringLiteral("host-shows")).toStdString(); }

    QImage sample_; // the part of the picture that the host's area shows
};

TEST_F(ClientWithHost, InfoAndGetReadTheOpenedPicture)
{
    const ClientRun info = RunClient({QStringLiteral("info")});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("object:  /org/varnel/objects/1\n"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("picture: 618 x 449 pixels\n"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("grid:    0..618 x 0..449\n"))) << info.out.toStdString();

    const ClientRun get = RunClient({QStringLiteral("get"), File("got.png")});
    ASSERT_EQ(get.exitCode, 0) << get.err.toStdString();
    const QImage got(File("got.png"));
    ASSERT_EQ(got.size(), kPictureArea);
    EXPECT_TRUE(e2e::SameRegion(got, {0, 0}, sample_, {0, 0}, kPictureArea)) << "see " << File("got.png").toStdString();
}

TEST_F(ClientWithHost, PutShowsThePictureTopLeftInTheHost)
{
    ASSERT_NO_FATAL_FAILURE(LetTheHostShowChanges());
    const QImage put = sample_.copy(0, 0, 200, 120).mirrored(true, true);
    ASSERT_TRUE(put.save(File("put.png")));
    const ClientRun run = RunClient({QStringLiteral("put"), File("put.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    QImage expected = sample_;
    for (int y = 0; y < put.height(); ++y)
        for (int x = 0; x < put.width(); ++x)
            expected.setPixel(x, y, put.pixel(x, y));
    EXPECT_TRUE(HostShows(expected)) << "see " << Shot();
}

TEST_F(ClientWithHost, PythonPluginInvertsTheMiddleBand)
{
    ASSERT_NO_FATAL_FAILURE(LetTheHostShowChanges());
    WatchingClient watch;
    ASSERT_TRUE(watch.WaitUntilWatching()) << watch.Finish().err.toStdString();
    QProcess plugin;
    plugin.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), QStringLiteral(VARNEL_PYTHON_MODULE_DIR));
    plugin.setProcessEnvironment(environment);
    plugin.start(QStringLiteral(VARNEL_PYTHON_PLUGIN), {});
    ASSERT_TRUE(plugin.waitForFinished(30000)) << "the Python plug-in did not end";
    ASSERT_EQ(plugin.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(plugin.exitCode(), 0);

    const QImage expected = Inverted(sample_, 449 / 3, 2 * 449 / 3);
    EXPECT_TRUE(HostShows(expected)) << "see " << Shot();
    EXPECT_TRUE(watch.NextLine().endsWith(QStringLiteral(" /org/varnel/objects/1 changed")));
    // The host's object holds it too.
    const ClientRun get = RunClient({QStringLiteral("get"), File("got.png")});
    ASSERT_EQ(get.exitCode, 0) << get.err.toStdString();
    EXPECT_TRUE(e2e::SameRegion(QImage(File("got.png")), {0, 0}, expected, {0, 0}, kPictureArea));
}

} // namespace
} // namespace varnel::test
