#include "repainting_host.h"

#include "end-to-end/sample_picture.h"
#include "support/wait_until.h"

#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "remoting/get_object.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace varnel::load {

// Only unique connection names, which start with a colon, are considered; the result is empty when
// the process has none.
QString BusNameOf(qint64 pid)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    for (const QString& name : bus->registeredServiceNames().value())
        if (name.startsWith(QLatin1Char(':')) && bus->servicePid(name).value() == pid)
            return name;
    return {};
}

void RepaintingHost::SetUp()
{
    ASSERT_TRUE(driver_.ready()) << "Xvfb did not start";
    picture_ = folder_.filePath(QStringLiteral("sample.bmp"));
    ASSERT_TRUE(e2e::MakeSamplePicture().save(picture_, "BMP"));
    const QStringList launcher = Launcher();
    // With a launcher, its first word is the program to start, and the host's path follows the
    // launcher's own arguments.
    const bool started = launcher.isEmpty()
                             ? driver_.StartHost()
                             : driver_.StartHost(launcher.first(), launcher.mid(1) << e2e::HostProgram());
    ASSERT_TRUE(started) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.OpenPicture(picture_)) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.RunPlugin()) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.GetData()) << driver_.error().toStdString();
    ASSERT_TRUE(driver_.CloseAndTransfer()) << driver_.error().toStdString();
    hostPid_ = driver_.hostPid();
}

void RepaintingHost::PutUniform(int32_t value)
{
    const ComPtr<IDispatch> image = GetObject(u"Varnel.MyImage");
    // These are upper bounds: the grid is 619 x 450.
    PixelGrid grid = PixelGrid::Allocate(618, 449);
    for (int32_t y = 0; y <= 449; ++y)
        for (int32_t x = 0; x <= 618; ++x)
            grid.Set(x, y, value);
    PutProperty(*image, u"ImageData", grid.ToVariant());
}

bool RepaintingHost::ShowsUniform(int32_t value, const QString& step, std::chrono::milliseconds bound)
{
    // Red is the lowest byte: 0x030201 means red 1, green 2, blue 3.
    const QRgb drawn = qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    return test::WaitUntil(
        [&] {
            // Each try takes a new screenshot; a missing one counts as not yet drawn.
            const QImage shot = driver_.ShotHost(step);
            const QRect area = e2e::host_layout::kPicture;
            return !shot.isNull() && shot.pixel(area.topLeft()) == drawn && shot.pixel(area.bottomRight()) == drawn &&
                   shot.pixel(area.center()) == drawn;
        },
        bound);
}

} // namespace varnel::load
