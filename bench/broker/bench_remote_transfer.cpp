// What one read and one write of a grid cost between two processes, at the host's picture
// area (618 x 449 pixels give a grid of 619 x 450 values) and at 2048², 4096² and 8192²: the
// broker over the session bus (the image server of the cross-process tests on a private
// bus), beside a raw unix socket that moves the same bytes and a memcpy of them between two
// mapped buffers, in the same run. One line per figure, tab-separated: figure, median ms,
// min, max, and the baseline's median ms.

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
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace varnel;
using Clock = std::chrono::steady_clock;

constexpr const char* kClsid = "{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}";

// Fewer runs for the larger grids, which take a second or more each.
struct Size {
    // Counted in grid values, not pixels: the extra column and row are included.
    uint32_t width, height;
    int runs;
    // 619 x 450 values of four bytes make 1,114,200 bytes.
    size_t bytes() const { return size_t{width} * height * sizeof(int32_t); }
};
constexpr Size kSizes[] = {{619, 450, 20}, {2048, 2048, 10}, {4096, 4096, 5}, {8192, 8192, 3}};

// A figure that could not be measured stays at -1.
struct Times {
    double median = -1, min = -1, max = -1;
};

// Times each run of once separately and sorts the results. A single failed run discards the whole
// figure, so a median never rests on fewer runs than asked for. runs must be at least 1, since the
// median and the extremes are read from the list unchecked.
Times Measure(int runs, const std::function<bool()>& once)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (!once())
            return {};
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    // With 20 runs the median is the mean of the sorted times at indexes 9 and 10; with 5 it is
    // the one at index 2.
    return {n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2, times.front(), times.back()};
}

Variant Grid(const Size& size)
{
    const SAFEARRAYBOUND bounds[2] = {{size.width, 0}, {size.height, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    auto* values = static_cast<int32_t*>(array->pvData);
    // The multiplier is odd, so the low 32 bits differ for each index of these grids and no two
    // values are alike.
    for (size_t i = 0; i < size_t{size.width} * size.height; ++i)
        values[i] = static_cast<int32_t>(i * 2654435761u);
    // The Variant takes over the array, so nothing here destroys it.
    return Variant::AdoptArray(VT_I4, array);
}

struct Pair {
    Times get, put;
};

// By name, as a client program does it: the proxy asks for the DISPID once.
Pair MeasureBroker(IDispatch* object, const Size& size)
{
    const char16_t* names[] = {u"imagedata"};
    const Variant grid = Grid(size);
    // Runs inside every timed read and write, so the name lookup is part of the figure.
    const auto id = [&] {
        DISPID dispid = DISPID_UNKNOWN;
        object->GetIDsOfNames(GUID_NULL, names, 1, 0, &dispid);
        return dispid;
    };
    // A read counts only if the full number of values came back; a short or empty array voids the
    // figure.
    const auto read = [&] {
        Variant value;
        DISPPARAMS none;
        return SUCCEEDED(object->Invoke(id(), GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr))
               && value.parray && SafeArrayElementCount(value.parray) == size_t{size.width} * size.height;
    };
    const auto write = [&] {
        VARIANT argument = grid;
        // A property put hands over its new value as a named argument with this DISPID.
        DISPID putName = DISPID_PROPERTYPUT;
        DISPPARAMS params{&argument, &putName, 1, 1};
        return SUCCEEDED(object->Invoke(id(), GUID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr));
    };
    Pair times;
    // The put goes first: it leaves a grid of this size in the object, which the element count
    // checked by read relies on.
    times.put = Measure(size.runs, write);
    times.get = Measure(size.runs, read);
    return times;
}

// write may take only part of the data, so this goes on from where the last call stopped.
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
        // Zero means that the other end has closed, which is also how SocketPeer learns that it is
        // done.
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Sent as raw memory, padding included; that works because both ends are forks of one program and
// share the layout.
struct Command {
    char what = 0;
    size_t bytes = 0;
};

// The peer answers 'r' with that many bytes and 'w' + the bytes with one byte back.
[[noreturn]] void SocketPeer(int fd)
{
    std::vector<char> buffer;
    Command command;
    while (ReceiveAll(fd, reinterpret_cast<char*>(&command), sizeof command)) {
        // The buffer has to grow only at the first request of each larger size. That run is timed
        // too, but the median keeps it from setting the figure.
        buffer.resize(command.bytes, 7);
        if (command.what == 'r' && !SendAll(fd, buffer.data(), command.bytes))
            break;
        if (command.what == 'w' && (!ReceiveAll(fd, buffer.data(), command.bytes) || !SendAll(fd, "k", 1)))
            break;
    }
    // Leaves without running the exit handlers or flushing the stdio buffers that the fork copied
    // from the parent.
    _exit(0);
}

std::vector<Pair> MeasureSocket()
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return {};
    const pid_t peer = fork();
    if (peer == 0) {
        // If the child kept its copy of the parent's end, its read would never see the stream
        // close and it would wait forever.
        close(fds[0]);
        SocketPeer(fds[1]);
    }
    // Likewise, the parent sees the end of the stream if the peer dies only when it holds no copy
    // of the peer's end.
    close(fds[1]);
    std::vector<Pair> pairs;
    for (const Size& size : kSizes) {
        std::vector<char> buffer(size.bytes(), 3);
        const auto ask = [&](char what) {
            const Command command{what, size.bytes()};
            return SendAll(fds[0], reinterpret_cast<const char*>(&command), sizeof command);
        };
        Pair times;
        times.get = Measure(size.runs, [&] { return ask('r') && ReceiveAll(fds[0], buffer.data(), size.bytes()); });
        // The put ends with the peer's byte, so the time covers the arrival of all the data and
        // not just its queuing in the socket.
        times.put = Measure(size.runs, [&] {
            char ack = 0;
            return ask('w') && SendAll(fds[0], buffer.data(), size.bytes()) && ReceiveAll(fds[0], &ack, 1);
        });
        pairs.push_back(times);
    }
    // Closing must come before waitpid: it ends the peer's loop, and without it both processes
    // would wait for each other.
    close(fds[0]);
    waitpid(peer, nullptr, 0);
    return pairs;
}

double MemcpyMs(const Size& size)
{
    // Filling both buffers beforehand maps their pages, so page faults stay out of the timed copy.
    std::vector<char> from(size.bytes(), 1), to(size.bytes(), 2);
    return Measure(size.runs, [&] {
               std::memcpy(to.data(), from.data(), size.bytes());
               // Makes the compiler assume that the copied bytes are read, so it cannot drop the
               // memcpy.
               asm volatile("" : : "r"(to.data()) : "memory");
               return true;
           }).median;
}

void PrintFigure(const std::string& figure, const Times& times, double baseline)
{
    std::printf("%s\t%.3f\t%.3f\t%.3f\t%.3f\n", figure.c_str(), times.median, times.min, times.max, baseline);
}

// Starts the image server and returns the bus name from its first line: "ready NAME" gives NAME.
// An empty string means that it did not start, stayed silent for 20 seconds or printed something
// else.
QString StartServer(QProcess& server, const QString& log)
{
    // Keeps the server's errors visible while its standard output stays a pipe for the ready line.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(VARNEL_IMAGE_SERVER), {log});
    if (!server.waitForReadyRead(20000))
        return {};
    const QString line = QString::fromLocal8Bit(server.readLine()).trimmed();
    return line.startsWith(QLatin1String("ready ")) ? line.mid(6) : QString();
}

// Blocks until the server replies, so the lookup that follows in main comes after the publishing.
// An error reply or a timeout gives false.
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
    // The private bus has to be up before the server starts and before the first use of
    // sessionBus(), which connects this process.
    const auto bus = varnel::test::PrivateSessionBus::Start();
    // The server registers its classes: not in the user's data folder.
    const varnel::test::TemporaryDataHome dataHome;
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    QProcess server;
    const QString serverName = StartServer(server, folder.filePath(QStringLiteral("server.log")));
    ComPtr<IUnknown> found;
    // Each step needs the one before it, and || stops at the first failure: the name, then the
    // published object, then its lookup by class.
    if (serverName.isEmpty() || !Publish(serverName)
        || FAILED(GetActiveObject(*GUID::Parse(kClsid), nullptr, found.put()))) {
        std::fprintf(stderr, "bench_remote_transfer: the image server did not come up\n");
        return 1;
    }
    const auto object = found.As<IDispatch>(IID_IDispatch);
    std::vector<Pair> broker;
    for (const Size& size : kSizes)
        broker.push_back(MeasureBroker(object.get(), size));
    found.Reset();
    const std::vector<Pair> socket = MeasureSocket();
    server.kill();
    server.waitForFinished();
    // MeasureSocket returns nothing if it got no socket pair; the loop below indexes both lists
    // together and needs them equally long.
    if (socket.size() != broker.size())
        return 1;

    for (size_t i = 0; i < std::size(kSizes); ++i) {
        const std::string grid = std::to_string(kSizes[i].width) + " × " + std::to_string(kSizes[i].height);
        // One memcpy time serves as the baseline for both the get and the put of this size.
        const double copy = MemcpyMs(kSizes[i]);
        PrintFigure("get " + grid + ", against a raw unix socket", broker[i].get, socket[i].get.median);
        PrintFigure("put " + grid + ", against a raw unix socket", broker[i].put, socket[i].put.median);
        PrintFigure("get " + grid + ", against memcpy", broker[i].get, copy);
        PrintFigure("put " + grid + ", against memcpy", broker[i].put, copy);
    }
    return 0;
}
