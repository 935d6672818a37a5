// The two programs as the package installs them, from the unpacked package rather than the
// build folder, with the host started the way its desktop entry starts it: through the
// command's symlink, with the picture's name. The plug-in lies beside the host's real file,
// not beside the link.
#include "end-to-end/round_trip_driver.h"
#include "end-to-end/sample_picture.h"

#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace varnel::e2e {
namespace {

QString InstalledCommand() { return QStringLiteral(VARNEL_PACKAGE_ROOT "/usr/bin/varnel"); }
QString InstalledClient() { return QStringLiteral(VARNEL_PACKAGE_ROOT "/usr/bin/varnel-image"); }

// The installed client's copy of the host's picture, or a null image when it failed.
QImage FetchWithClient(const QString& file)
{
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    // Where dpkg would put the client library, the loader looks anyway; in the unpacked tree
    // it has to be told.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(VARNEL_PACKAGE_LIBDIR));
    client.setProcessEnvironment(environment);
    client.start(InstalledClient(), {QStringLiteral("get"), file});
    const bool finished = test::WaitUntil([&] { return client.state() == QProcess::NotRunning; });
    EXPECT_TRUE(finished) << "varnel-image get did not finish";
    EXPECT_EQ(client.exitCode(), 0) << "varnel-image get failed";
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

const QString kClassBusName = QStringLiteral("org.varnel.Running.Class_2F13DEBA_04ED_4A3B_9372_16DB0ABD610C");

QString ClassRegistryEntry()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_DATA_HOME")) +
           QStringLiteral("/varnel/classes/varnel.myimage");
}

class InstalledProgramsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(driver_.ready()) << "Xvfb did not start";
        ASSERT_TRUE(QFileInfo(InstalledCommand()).isSymLink()) << InstalledCommand().toStdString();
        picture_ = QDir(folder_).filePath(QStringLiteral("sample.bmp"));
        ASSERT_TRUE(MakeSamplePicture().save(picture_, "BMP"));
    }

    void TearDown() override
    {
        if (!HasFailure())
            QDir(folder_).removeRecursively();
    }

    const QString folder_ =
        QDir::temp().filePath(QStringLiteral("varnel-package-%1").arg(QCoreApplication::applicationPid()));
    RoundTripDriver driver_{folder_};
    QString picture_;
};

TEST_F(InstalledProgramsTest, OpenThePictureNamedToTheCommandAndTakeItThroughThePlugInAndBack)
{
    ASSERT_TRUE(driver_.StartHost(InstalledCommand(), {picture_})) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.WaitForHostToShow(picture_)) << driver_.error().toStdString();
    EXPECT_TRUE(QFileInfo::exists(ClassRegistryEntry()))
        << "no class registry entry " << ClassRegistryEntry().toStdString();
    const auto published = [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kClassBusName); };
    EXPECT_TRUE(test::WaitUntil(published)) << "the opened picture was not published as " << kClassBusName.toStdString();
    const QImage fetched = FetchWithClient(QDir(folder_).filePath(QStringLiteral("fetched.png")));
    const QImage picture = QImage(picture_).convertToFormat(QImage::Format_RGB32);
    // The host publishes what its picture area shows.
    const QSize shown = host_layout::kPicture.size().boundedTo(picture.size());
    EXPECT_TRUE(fetched.size() == shown && SameRegion(fetched, {0, 0}, picture, {0, 0}, shown))
        << "the installed client fetched " << fetched.width() << " x " << fetched.height()
        << " pixels, not the top-left of the picture the host shows";
    ASSERT_TRUE(driver_.RunPlugin()) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.GetData()) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.ModifyImage()) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.CloseAndTransfer()) << driver_.error().toStdString();
    EXPECT_TRUE(driver_.ExitHost()) << driver_.error().toStdString();
}

} // namespace
} // namespace varnel::e2e
