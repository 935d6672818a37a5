// The real programs started on a session bus that accepts and never answers: the window
// shows all the same, without waiting for the bus beyond the broker's bound, and the host's
// picture is published once a daemon answers at that address.
#include "round_trip_driver.h"
#include "sample_picture.h"
#include "screenshot_folder.h"

#include "client/client_process.h"
#include "support/bus_stand_in.h"
#include "support/private_session_bus.h"
#include "support/wait_until.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace varnel::e2e {
namespace {

using namespace std::chrono_literals;

// The broker waits 2 s for the bus at start; a loaded machine takes a while to show a window.
constexpr int kWindowBoundMs = 15000;

class SilentBusAtStartTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(driver_.ready()) << "Xvfb did not start";
        // A bus of the test's own, which clients reach once it answers; silent until then.
        bus_ = test::PrivateSessionBus::Start();
        bus_->EndDaemon();
        silent_.emplace(bus_->socketPath(), test::BusStandIn::Behaviour::NeverAnswers);
        driver_.desktop().SetEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                         QString::fromStdString(bus_->address()));
        picture_ = QDir(folder_).filePath(QStringLiteral("sample.bmp"));
        ASSERT_TRUE(MakeSamplePicture().save(picture_, "BMP"));
    }

    void TearDown() override
    {
        if (!HasFailure())
            QDir(folder_).removeRecursively();
    }

    // The silent socket gives way to a daemon at the same address.
    void BusAnswers()
    {
        silent_.reset();
        bus_->StartDaemon();
    }

    QString folder_ = ScreenshotFolder();
    RoundTripDriver driver_{folder_};
    std::unique_ptr<test::PrivateSessionBus> bus_;
    std::optional<test::BusStandIn> silent_;
    QString picture_;
};

// The desktop the programs run on: Qt's themes for KDE and GNOME ask the session bus as the
// toolkit starts, its plain one does not.
struct DesktopSession {
    const char* name;
    QStringList environment; // NAME=VALUE
};

class SilentBusOnDesktopTest : public SilentBusAtStartTest, public testing::WithParamInterface<DesktopSession> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SilentBusAtStartTest::SetUp());
        for (const QString& setting : GetParam().environment)
            driver_.desktop().SetEnvironment(setting.section('=', 0, 0), setting.section('=', 1));
    }
};

TEST_P(SilentBusOnDesktopTest, TheHostShowsItsPictureAndPublishesItOnceTheBusAnswers)
{
    driver_.desktop().Start(HostProgram(), {picture_});
    ASSERT_TRUE(driver_.desktop().WaitForWindow(QStringLiteral("Varnel"), kWindowBoundMs))
        << "the host's window did not appear on a silent bus";
    ASSERT_GT(silent_->accepted(), 0) << "the host never tried the bus";

    BusAnswers();
    test::ClientRun found;
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            found = test::RunClient({QStringLiteral("info")});
            return found.exitCode == 0;
        },
        60s))
        << "no client found the picture once the bus answered: " << found.err.toStdString();
    const QImage published = test::GetPictureWith({}, QDir(folder_).filePath(QStringLiteral("published.png")));
    EXPECT_TRUE(SameRegion(published.convertToFormat(QImage::Format_RGB32), {0, 0},
                           QImage(picture_).convertToFormat(QImage::Format_RGB32), {0, 0},
                           host_layout::kPicture.size()))
        << "the published picture is not the one opened";
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, SilentBusOnDesktopTest,
    testing::Values(DesktopSession{"none", {}},
                    DesktopSession{"KDE", {QStringLiteral("XDG_CURRENT_DESKTOP=KDE"), QStringLiteral("KDE_SESSION_VERSION=5")}}),
    [](const testing::TestParamInfo<DesktopSession>& info) { return std::string(info.param.name); });

TEST_F(SilentBusAtStartTest, ThePluginShowsItsWindow)
{
    ASSERT_TRUE(driver_.StartPluginAlone()) << driver_.error().toStdString();
    EXPECT_GT(silent_->accepted(), 0) << "the plug-in never tried the bus";
}

} // namespace
} // namespace varnel::e2e
