// What one read and one write of a captured grid cost between two processes: the host's
// picture area of 618 x 449 pixels gives a grid of 619 x 450 values (1 114 200 bytes). The broker
// over the session bus (the image server of the cross-process tests on a private bus)
// beside a raw unix socket that moves the same bytes, in the same run. Median of 20.

#include "support/private_session_bus.h"
#include "support/temporary_data_home.h"

#include "broker/running_object_table.h"
#include "broker/safearray.h"
#include "broker/variant.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace varnel;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 619;
constexpr uint32_t kHeight = 450;
constexpr size_t kBytes = size_t{kWidth} * kHeight * sizeof(int32_t);
constexpr int kRuns = 20;
constexpr const char* kClsid = "{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}";

double MedianMs(const std::function<bool()>& once)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        if (!once())
            return -1;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return (times[kRuns / 2 - 1] + times[kRuns / 2]) / 2;
}

Variant Grid()
{
    const SAFEARRAYBOUND bounds[2] = {{kWidth, 0}, {kHeight, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    auto* values = static_cast<int32_t*>(array->pvData);
    for (size_t i = 0; i < size_t{kWidth} * kHeight; ++i)
        values[i] = static_cast<int32_t>(i * 2654435761u);
    return Variant::AdoptArray(VT_I4, array);
}

struct BrokerTimes {
    double readByName = -1, writeByName = -1, readById = -1, writeById = -1;
};

BrokerTimes MeasureBroker(IDispatch* object)
{
    const char16_t* names[] = {u"imagedata"};
    const Variant grid = Grid();
    const auto id = [&] {
        DISPID dispid = DISPID_UNKNOWN;
        object->GetIDsOfNames(GUID_NULL, names, 1, 0, &dispid);
        return dispid;
    };
    const auto read = [&](DISPID dispid) {
        Variant value;
        DISPPARAMS none;
        return SUCCEEDED(object->Invoke(dispid, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr))
               && value.parray && SafeArrayElementCount(value.parray) == size_t{kWidth} * kHeight;
    };
    const auto write = [&](DISPID dispid) {
        VARIANT argument = grid;
        DISPID putName = DISPID_PROPERTYPUT;
        DISPPARAMS params{&argument, &putName, 1, 1};
        return SUCCEEDED(object->Invoke(dispid, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr));
    };
    const DISPID known = id();
    BrokerTimes times;
    times.writeByName = MedianMs([&] { return write(id()); });
    times.readByName = MedianMs([&] { return read(id()); });
    times.writeById = MedianMs([&] { return write(known); });
    times.readById = MedianMs([&] { return read(known); });
    return times;
}

bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = write(fd, data, size);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = read(fd, data, size);
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// The peer answers 'r' with the grid's bytes and 'w' + the bytes with one byte back.
[[noreturn]] void SocketPeer(int fd)
{
    std::vector<char> buffer(kBytes, 7);
    char command = 0;
    while (ReceiveAll(fd, &command, 1)) {
        if (command == 'r' && !SendAll(fd, buffer.data(), kBytes))
            break;
        if (command == 'w' && (!ReceiveAll(fd, buffer.data(), kBytes) || !SendAll(fd, "k", 1)))
            break;
    }
    _exit(0);
}

std::pair<double, double> MeasureSocket()
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return {-1, -1};
    const pid_t peer = fork();
    if (peer == 0) {
        close(fds[0]);
        SocketPeer(fds[1]);
    }
    close(fds[1]);
    std::vector<char> buffer(kBytes, 3);
    const double readMs = MedianMs([&] { return SendAll(fds[0], "r", 1) && ReceiveAll(fds[0], buffer.data(), kBytes); });
    const double writeMs = MedianMs([&] {
        char ack = 0;
        return SendAll(fds[0], "w", 1) && SendAll(fds[0], buffer.data(), kBytes) && ReceiveAll(fds[0], &ack, 1);
    });
    close(fds[0]);
    waitpid(peer, nullptr, 0);
    return {readMs, writeMs};
}

QString StartServer(QProcess& server, const QString& log)
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(VARNEL_IMAGE_SERVER), {log});
    if (!server.waitForReadyRead(20000))
        return {};
    const QString line = QString::fromLocal8Bit(server.readLine()).trimmed();
    return line.startsWith(QLatin1String("ready ")) ? line.mid(6) : QString();
}

bool Publish(const QString& server)
{
    QDBusMessage call = QDBusMessage::createMethodCall(server, QStringLiteral("/org/varnel/test/ImageServer"),
                                                       QStringLiteral("org.varnel.Test.ImageServer"),
                                                       QStringLiteral("Publish"));
    call << 1;
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 20000).type() == QDBusMessage::ReplyMessage;
}

} // namespace

int main(int argc, char** argv)
{
    const auto bus = varnel::test::PrivateSessionBus::Start();
    // The server registers its classes: not in the user's data folder.
    const varnel::test::TemporaryDataHome dataHome;
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    QProcess server;
    const QString serverName = StartServer(server, folder.filePath(QStringLiteral("server.log")));
    ComPtr<IUnknown> found;
    if (serverName.isEmpty() || !Publish(serverName)
        || FAILED(GetActiveObject(*GUID::Parse(kClsid), nullptr, found.put()))) {
        std::fprintf(stderr, "bench_remote_transfer: the image server did not come up\n");
        return 1;
    }
    const BrokerTimes broker = MeasureBroker(found.As<IDispatch>(IID_IDispatch).get());
    found.Reset();
    const auto [socketRead, socketWrite] = MeasureSocket();
    server.kill();
    server.waitForFinished();

    std::printf("grid of %u x %u values (%zu bytes), median of %d, in ms\n", kWidth, kHeight, kBytes, kRuns);
    std::printf("%-44s %8s %8s\n", "", "read", "write");
    std::printf("%-44s %8.3f %8.3f\n", "broker over D-Bus, by name (2 round trips)", broker.readByName, broker.writeByName);
    std::printf("%-44s %8.3f %8.3f\n", "broker over D-Bus, DISPID known (Invoke)", broker.readById, broker.writeById);
    std::printf("%-44s %8.3f %8.3f\n", "raw unix socket, same bytes", socketRead, socketWrite);
    return 0;
}
