// How fast the real host reads large inline puts: a client streams Sets of ImageData in the
// inline form (qa(iu)ay), each of a 1348 x 3000 grid (15.4 MiB), keeping four sent and
// unanswered, into a host on the offscreen platform, on a private unix-socket bus where the
// client chooses the inline form. Beside it, round by round in turn, the floor: the same
// client sends the same messages, as many in flight, through the same daemon to a plain
// libdbus receiver in this process that answers each with an empty method return. So the
// ratio is what the host adds to the daemon and libdbus. bench_inline_read_rate prints one
// tab-separated line: figure, median MiB/s, min, max, the floor's median MiB/s, the unit.
#include "host_on_bus.h"

#include "support/figure.h"
#include "support/plain_bus_server.h"

#include "support/private_session_bus.h"
#include "support/temporary_data_home.h"

#include "broker/pixel_grid.h"
#include "remoting/get_object.h"
#include "remoting/remote_object.h"
#include "remoting/wire/names_and_paths.h"
#include "remoting/wire/wire_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace varnel;
using namespace varnel::bench;

constexpr int32_t kWidth = 1348, kHeight = 3000; // the load test's 16 MiB grid
constexpr double kPutMiB = double(kWidth) * kHeight * sizeof(int32_t) / (1 << 20);
constexpr int kInFlight = 4; // four such puts stay within what one client may have waiting
constexpr int kPutsPerRound = 16;
constexpr int kRounds = 10;
constexpr int kBoundMs = 30000;

// Counts the bytes of the data block of each Set it answers (with an empty method return):
// Set's arguments (ssv), the variant's (qa(iu)ay) down to its ay, read in place.
struct ReceivedBytes {
    DBusMessage* operator()(DBusMessage* call)
    {
        DBusMessageIter arguments, variant, array, data;
        if (dbus_message_iter_init(call, &arguments) && dbus_message_iter_next(&arguments)
            && dbus_message_iter_next(&arguments) && dbus_message_iter_get_arg_type(&arguments) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&arguments, &variant);
            dbus_message_iter_recurse(&variant, &array);
            if (dbus_message_iter_next(&array) && dbus_message_iter_next(&array)
                && dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_ARRAY) {
                dbus_message_iter_recurse(&array, &data);
                const char* bytes = nullptr;
                int count = 0;
                dbus_message_iter_get_fixed_array(&data, &bytes, &count);
                *received += uint64_t(count);
            }
        }
        return dbus_message_new_method_return(call);
    }
    std::shared_ptr<std::atomic<uint64_t>> received = std::make_shared<std::atomic<uint64_t>>(0);
};

// A 1348 x 3000 grid in the inline form, as a QDBusVariant holds it.
QVariant InlineGrid()
{
    PixelGrid grid = PixelGrid::Allocate(kWidth - 1, kHeight - 1);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            grid.Set(x, y, x ^ y);
    const Variant value = grid.ToVariant();
    QVariant wire;
    size_t bytes = 0;
    if (FAILED(remoting::EncodeVariant(value, &wire, &bytes, remoting::Transport::Inline)))
        throw std::runtime_error("the grid has no inline form");
    return wire;
}

// A Set of ImageData to wire, for the object at path in the process service.
QDBusMessage SetOf(const QVariant& wire, const QString& service, const QString& path)
{
    QDBusMessage set =
        QDBusMessage::createMethodCall(service, path, remoting::kPropertiesInterface, QStringLiteral("Set"));
    set.setArguments({QString(), QStringLiteral("ImageData"), QVariant::fromValue(QDBusVariant(wire))});
    return set;
}

// Sends kPutsPerRound copies of call, kInFlight of them unanswered at any time, and waits
// for the last answer; the rate in MiB/s. An error answer throws.
double StreamRate(const QDBusMessage& call)
{
    QEventLoop loop;
    int sent = 0, answered = 0;
    QString failure;
    std::function<void()> sendOne = [&] {
        ++sent;
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kBoundMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            if (done->isError() && failure.isEmpty())
                failure = done->error().name() + QLatin1Char(' ') + done->error().message();
            if (++answered == kPutsPerRound)
                loop.quit();
            else if (sent < kPutsPerRound)
                sendOne();
        });
    };
    const double ms = MsOf([&] {
        for (int i = 0; i < kInFlight; ++i)
            sendOne();
        loop.exec();
    });
    if (!failure.isEmpty())
        throw std::runtime_error("a put was answered with " + failure.toStdString());
    return kPutsPerRound * kPutMiB / (ms / 1000);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const auto bus = varnel::test::PrivateSessionBus::Start();
        const varnel::test::TemporaryDataHome dataHome;
        QCoreApplication application(argc, argv);
        const QDir programs(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VARNEL_BIN_DIR));
        const auto host = HostOnBus::ServingSmallPicture(bus->address(), programs);
        const auto object = LocateRemoteObject(*GetObject(u"Varnel.MyImage"));
        if (!object)
            throw std::runtime_error("the host's object is not in another process");

        const ReceivedBytes counted;
        const PlainBusServer receiver(bus->address(), counted);
        const QVariant grid = InlineGrid();
        const QString path = QString::fromStdString(object->path);
        const QDBusMessage toHost = SetOf(grid, QString::fromStdString(object->owner), path);
        const QDBusMessage toFloor = SetOf(grid, QString::fromStdString(receiver.name()), path);
        StreamRate(toHost);
        StreamRate(toFloor);
        std::vector<double> hostRates, floorRates;
        for (int round = 0; round < kRounds; ++round) {
            hostRates.push_back(StreamRate(toHost));
            floorRates.push_back(StreamRate(toFloor));
        }
        if (counted.received->load() != uint64_t(kRounds + 1) * kPutsPerRound * kWidth * kHeight * sizeof(int32_t))
            throw std::runtime_error("the plain receiver was not sent every data block whole");
        PrintNamedFigure("inline puts of 1348 × 3000 (15.4 MiB), 4 in flight, read by the host, against a plain "
                         "libdbus receiver",
                         Summarise(hostRates), Summarise(floorRates).median, "MiB/s");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_inline_read_rate: %s\n", error.what());
        return 1;
    }
    return 0;
}
