// What a read and a write of the real host's picture cost from another process, at the
// host's own grid (619 x 450 values) and at 2048², 4096² and 8192², each beside a baseline
// from the same run: an empty call to the same host; the floors that do the same work
// without the host (a plain libdbus server on the same daemon answering the same empty call,
// or a get with an existing sealed memfd that this process checks and maps as the proxy
// does; a bare Qt widget given the same memfd, to its pixels on screen); a raw unix socket
// moving the same bytes; the same figure at 619 x 450; or writing the bytes into a memfd
// whose pages are allocated (and sealing and putting it, for a put of a grid just written). Puts are timed before Run Plugin (the host takes the grid and
// does not repaint) and after it (the host repaints), and to the changed pixels on the
// screen of a private virtual display. Then what gets and puts leave resident in the host.
// bench_host_transfer: one figure per line, tab-separated (figure, median ms, min, max,
// the baseline's median ms), and memory samples as sample_output.h prints them.
#include "picture_floor.h"
#include "sample_output.h"
#include "screen_probe.h"
#include "socket_baseline.h"

#include "support/figure.h"
#include "support/plain_bus_server.h"
#include "support/process_status.h"

#include "end-to-end/round_trip_driver.h"
#include "end-to-end/sample_picture.h"
#include "support/private_session_bus.h"
#include "support/temporary_data_home.h"

#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "remoting/get_object.h"
#include "remoting/table/class_name_owners.h"
#include "remoting/wire/wire_codec.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QFile>
#include <QTemporaryDir>

#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace varnel;
using namespace varnel::bench;
using namespace std::chrono_literals;

constexpr const char* kClsid = "{2F13DEBA-04ED-4A3B-9372-16DB0ABD610C}";
constexpr int kRuns = 20;

struct Size {
    int32_t width, height; // in values: upper bounds are one less
    std::string name() const { return std::to_string(width) + " × " + std::to_string(height); }
    size_t bytes() const { return size_t(width) * size_t(height) * sizeof(int32_t); }
};
constexpr Size kHostGrid{619, 450};
constexpr Size kSizes[] = {kHostGrid, {2048, 2048}, {4096, 4096}, {8192, 8192}};

// The cells of a block of the size, x fastest, as every writer of the benchmark writes them.
void WriteCells(int32_t* cells, const Size& size, int32_t seed)
{
    for (int32_t y = 0; y < size.height; ++y, cells += size.width)
        for (int32_t x = 0; x < size.width; ++x)
            cells[x] = seed ^ (x * 2654435761u) ^ (y * 40503u);
}

// A grid written by this process, as a client that changed its copy holds it: the next
// copy or put seals the memfd it was written in.
PixelGrid Written(const Size& size, int32_t seed)
{
    PixelGrid grid = PixelGrid::Allocate(size.width - 1, size.height - 1);
    WriteCells(grid.UncheckedRow(0, 0), size, seed);
    return grid;
}

double ResidentMiB(qint64 pid) { return varnel::bench::StatusMiB(pid, "VmRSS"); }

const QString kDispatch = QStringLiteral("org.varnel.Broker.Dispatch");

// Where a raw call goes: the host's object, or the floor's stand-in for it.
struct BusObject {
    QString service;
    QString path;
};

// A call through a serving path that carries next to nothing, answered with the name's
// DISPID: what the host's empty call is, to either object.
int EmptyCall(const BusObject& to)
{
    QDBusMessage call = QDBusMessage::createMethodCall(to.service, to.path, kDispatch, QStringLiteral("GetIDsOfNames"));
    call << QStringList{QStringLiteral("imagedata")};
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    const QList<int> ids = qdbus_cast<QList<int>>(reply.arguments().value(0));
    if (reply.type() != QDBusMessage::ReplyMessage || ids.size() != 1)
        throw std::runtime_error("no answer to an empty call");
    return ids.front();
}

// The host's object as a client reaches it: through the broker's proxy for reads and
// writes, and by raw calls for the empty call that every figure is set beside.
class HostClient {
public:
    HostClient()
        : image_(GetObject(u"Varnel.MyImage")),
          object_{remoting::ClassNameOwner(QDBusConnection::sessionBus(), *GUID::Parse(kClsid)), {}}
    {
        QDBusMessage lookup = QDBusMessage::createMethodCall(object_.service, QStringLiteral("/org/varnel/RunningObjectTable"),
                                                             QStringLiteral("org.varnel.Broker.RunningObjectTable"),
                                                             QStringLiteral("Lookup"));
        lookup << QStringLiteral("Varnel.MyImage");
        const QDBusMessage found = QDBusConnection::sessionBus().call(lookup);
        if (found.type() != QDBusMessage::ReplyMessage)
            throw std::runtime_error("the host's table did not answer");
        object_.path = found.arguments().at(0).value<QDBusObjectPath>().path();
    }

    const BusObject& object() const { return object_; }
    void Empty() { EmptyCall(object_); }
    Variant Get() { return GetProperty(*image_, u"imagedata"); }
    void Put(const Variant& grid) { PutProperty(*image_, u"imagedata", grid); }

private:
    ComPtr<IDispatch> image_;
    BusObject object_;
};

Timing EmptyCalls(const BusObject& to) { return Time([&] { EmptyCall(to); }, kRuns); }
Timing EmptyCalls(HostClient& host) { return EmptyCalls(host.object()); }

constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// The floor of the host's serving: a plain libdbus server on the same daemon, at the host's
// object path, that answers the host's empty call (GetIDsOfNames of as) with one DISPID and
// its get (Invoke of iqav) with the sealed memfd it is given, in the form in which the host
// answers a get in shared memory: a variant of (qa(iu)h).
class FloorServer {
public:
    FloorServer(const std::string& address, const QString& path)
        : path_(path), server_(address, [this](DBusMessage* call) { return Answer(call); })
    {
    }
    BusObject object() const { return {QString::fromStdString(server_.name()), path_}; }
    // Answers gets with fd (this process's, kept open meanwhile) of a grid of size.
    void Serve(int fd, int32_t width, int32_t height)
    {
        const std::lock_guard lock(mutex_);
        fd_ = fd;
        width_ = width;
        height_ = height;
    }

private:
    DBusMessage* Answer(DBusMessage* call)
    {
        if (!dbus_message_has_interface(call, "org.varnel.Broker.Dispatch"))
            return nullptr;
        if (dbus_message_has_member(call, "GetIDsOfNames") && dbus_message_has_signature(call, "as")) {
            DBusMessage* reply = dbus_message_new_method_return(call);
            const dbus_int32_t id = 1;
            const dbus_int32_t* ids = &id;
            dbus_message_append_args(reply, DBUS_TYPE_ARRAY, DBUS_TYPE_INT32, &ids, 1, DBUS_TYPE_INVALID);
            return reply;
        }
        if (!dbus_message_has_member(call, "Invoke") || !dbus_message_has_signature(call, "iqav"))
            return nullptr;
        const std::lock_guard lock(mutex_);
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter out, variant, grid, bounds, bound;
        dbus_message_iter_init_append(reply, &out);
        dbus_message_iter_open_container(&out, DBUS_TYPE_VARIANT, "(qa(iu)h)", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &grid);
        const dbus_uint16_t type = VT_I4;
        dbus_message_iter_append_basic(&grid, DBUS_TYPE_UINT16, &type);
        dbus_message_iter_open_container(&grid, DBUS_TYPE_ARRAY, "(iu)", &bounds);
        for (const int32_t count : {width_, height_}) { // dimension 1 (x) first, lower bounds 0
            const dbus_int32_t lower = 0;
            const dbus_uint32_t elements = uint32_t(count);
            dbus_message_iter_open_container(&bounds, DBUS_TYPE_STRUCT, nullptr, &bound);
            dbus_message_iter_append_basic(&bound, DBUS_TYPE_INT32, &lower);
            dbus_message_iter_append_basic(&bound, DBUS_TYPE_UINT32, &elements);
            dbus_message_iter_close_container(&bounds, &bound);
        }
        dbus_message_iter_close_container(&grid, &bounds);
        dbus_message_iter_append_basic(&grid, DBUS_TYPE_UNIX_FD, &fd_);
        dbus_message_iter_close_container(&variant, &grid);
        dbus_message_iter_close_container(&out, &variant);
        return reply;
    }

    QString path_;
    std::mutex mutex_;
    int fd_ = -1;
    int32_t width_ = 0, height_ = 0;
    PlainBusServer server_; // last: its thread ends before the rest goes
};

// A get from the floor, taken as the proxy takes the host's: the same Invoke, and the
// reply's memfd checked for its seals and size and mapped privately (unmapped again when
// the value goes, as the proxy's is).
void FloorGet(const BusObject& floor, int dispid, size_t bytes)
{
    QDBusMessage call = QDBusMessage::createMethodCall(floor.service, floor.path, kDispatch, QStringLiteral("Invoke"));
    call << dispid << QVariant::fromValue(ushort(DISPATCH_PROPERTYGET | remoting::kResultInSharedMemory))
         << QVariant::fromValue(QVariantList{});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v"))
        throw std::runtime_error("the floor did not answer a get");
    const QDBusArgument wire = reply.arguments().at(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    ushort type = 0;
    QDBusUnixFileDescriptor memfd;
    size_t elements = 1;
    wire.beginStructure();
    wire >> type;
    wire.beginArray();
    while (!wire.atEnd()) {
        int lower = 0;
        uint count = 0;
        wire.beginStructure();
        wire >> lower >> count;
        wire.endStructure();
        elements *= count;
    }
    wire.endArray();
    wire >> memfd;
    wire.endStructure();
    const int fd = memfd.fileDescriptor();
    struct stat status {};
    if (type != VT_I4 || elements * sizeof(int32_t) != bytes || (fcntl(fd, F_GET_SEALS) & kSeals) != kSeals
        || fstat(fd, &status) != 0 || size_t(status.st_size) != bytes)
        throw std::runtime_error("the floor's memfd is not the grid's");
    void* mapped = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        throw std::runtime_error("the floor's memfd cannot be mapped");
    munmap(mapped, bytes);
}

// A sealed memfd of grid's, kept open while the floor serves it.
class ServedByFloor {
public:
    ServedByFloor(FloorServer& floor, const PixelGrid& grid, const Size& size) : fd_(SafeArraySealedMemfd(grid.array()))
    {
        if (fd_ < 0)
            throw std::runtime_error("no sealed memfd for the floor");
        floor.Serve(fd_, size.width, size.height);
    }
    ~ServedByFloor() { close(fd_); }

private:
    int fd_;
};

// Two grids of the size in sealed memory that this process prepared, told apart by colour
// and from those of other sizes: alternating them makes every put a change on screen.
struct PreparedGrids {
    explicit PreparedGrids(const Size& size)
        : first(PixelGrid(Written(size, 0x112233 ^ size.width)).ToVariant()),
          second(PixelGrid(Written(size, 0x445566 ^ size.width)).ToVariant())
    {
    }
    const Variant& Next() { return (++turn % 2) ? first : second; }
    // The memfd of the grid that Next gives, for the caller to close.
    int NextMemfd() { return SafeArraySealedMemfd(Next().parray); }
    Variant first, second;
    int turn = 0;
};

// A memfd of the size whose pages are allocated, as the floors write into.
int PopulatedMemfd(const Size& size)
{
    const int fd = memfd_create("floor", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size.bytes())) != 0
        || fallocate(fd, 0, 0, static_cast<off_t>(size.bytes())) != 0)
        throw std::runtime_error("no memfd for the floor");
    return fd;
}

// The floor of a written grid's put: its cells written into a populated memfd, that
// mapping gone, the memfd sealed and put as an array over it.
void PutWrittenIntoMemfd(HostClient& host, const Size& size, int fd, int32_t seed)
{
    void* cells = mmap(nullptr, size.bytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (cells == MAP_FAILED)
        throw std::runtime_error("the floor's memfd cannot be mapped");
    WriteCells(static_cast<int32_t*>(cells), size, seed);
    munmap(cells, size.bytes());
    SAFEARRAY* array = nullptr;
    const SAFEARRAYBOUND bounds[2] = {{uint32_t(size.width), 0}, {uint32_t(size.height), 0}};
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0
        || FAILED(SafeArrayCreateOverSealedMemfd(VT_I4, 2, bounds, fd, &array)))
        throw std::runtime_error("the floor's memfd cannot be sealed");
    host.Put(Variant::AdoptArray(VT_I4, array));
}

// The pause before each timed run, Varnel's and its floor's alike: time for the pool to
// prepare the next memfd (as the floor's is prepared untimed) and for the last run's work to
// settle. A run that followed another at once would find the caches, the host and the bus
// awake where the other found them idle: about half a put at 619 x 450.
void Rest(const Size& size) { std::this_thread::sleep_for(100ms + std::chrono::milliseconds(size.bytes() >> 19)); }

// A put of a grid written just before, cells and all, beside the same cells written into a
// populated memfd that is sealed and put.
void WrittenPuts(HostClient& host, const Size& size)
{
    const int runs = size.bytes() > (size_t{64} << 20) ? 7 : kRuns;
    std::vector<double> puts, floor;
    for (int run = 0; run <= runs; ++run) {
        Rest(size);
        puts.push_back(MsOf([&] { host.Put(Written(size, run).ToVariant()); }));
        const int fd = PopulatedMemfd(size);
        Rest(size);
        floor.push_back(MsOf([&] { PutWrittenIntoMemfd(host, size, fd, run); }));
        close(fd);
    }
    // The first of each warms up.
    puts.erase(puts.begin());
    floor.erase(floor.begin());
    PrintNamedFigure("put of a just-written " + size.name()
                         + " grid, against writing it into a populated memfd, sealing and putting that",
                     Summarise(puts), Summarise(floor).median);
}

// Plugin's data path without its window: the two gets of Get Data, then its captured grid
// (594 x 378) written and put; beside the same gets and the grid written into a new memfd
// whose pages are allocated at once, sealed and put. Each run's grid has a size of its own,
// one more row, so that the pool has prepared nothing for it, as in a plug-in that captures
// once and ends: no memfd is ready for it, on either side, and its pages are new.
void PluginDataPath(HostClient& host)
{
    host.Put(PixelGrid(Written(kHostGrid, 1)).ToVariant());
    std::vector<double> path, floor;
    for (int run = 0; run <= kRuns; ++run) {
        const Size captured{594, 378 + run};
        const auto gets = [&] {
            host.Get();
            host.Get();
        };
        Rest(captured);
        path.push_back(MsOf([&] {
            gets();
            host.Put(Written(captured, run).ToVariant());
        }));
        Rest(captured);
        int fd = -1;
        floor.push_back(MsOf([&] {
            gets();
            fd = PopulatedMemfd(captured);
            PutWrittenIntoMemfd(host, captured, fd, run);
        }));
        close(fd);
    }
    // The first of each warms up.
    path.erase(path.begin());
    floor.erase(floor.begin());
    PrintNamedFigure("Plugin's data path (two gets of 619 × 450, a written 594 × 378 grid put), against the same "
                     "gets and a put written into a new memfd",
                     Summarise(path), Summarise(floor).median);
}

// Sealing a freshly written grid for sending, beside writing its bytes into a memfd whose pages are
// allocated. The pool prepares the next grid's memfd between runs. Closing the descriptor, which
// frees the pages, is a receiver's business and not timed.
void SenderSide(const Size& size)
{
    std::vector<double> seal, floor;
    for (int run = 0; run < 7; ++run) {
        Rest(size);
        const PixelGrid grid = Written(size, run);
        int fd = -1;
        seal.push_back(MsOf([&] { fd = SafeArraySealedMemfd(grid.array()); }));
        close(fd);
        fd = PopulatedMemfd(size);
        floor.push_back(MsOf([&] { (void)!pwrite(fd, grid.array()->pvData, size.bytes(), 0); }));
        close(fd);
    }
    PrintNamedFigure("sealing a written " + size.name()
                         + " grid to send it, against writing it into an allocated memfd",
                     Summarise(seal), Summarise(floor).median);
}

void BeforeRunPlugin(HostClient& host, FloorServer& floor, SocketBaseline& socket)
{
    PrintNamedFigure("empty call to the host (GetIDsOfNames), against the same call answered by a plain libdbus "
                     "server",
                     EmptyCalls(host), EmptyCalls(floor.object()).median);
    const int dispid = EmptyCall(host.object());
    std::vector<Timing> gets;
    for (const Size& size : kSizes) {
        const PixelGrid grid = Written(size, 1);
        host.Put(grid.ToVariant());
        const Timing empty = EmptyCalls(host);
        const Timing get = Time([&] { host.Get(); }, kRuns);
        gets.push_back(get);
        PrintNamedFigure("get " + size.name() + ", against an empty call", get, empty.median);
        const ServedByFloor served(floor, grid, size);
        PrintNamedFigure("get " + size.name() + ", against a plain libdbus server answering with a sealed memfd",
                         Time([&] { host.Get(); }, kRuns),
                         Time([&] { FloorGet(floor.object(), dispid, size.bytes()); }, kRuns).median);
        PreparedGrids prepared(size);
        PrintNamedFigure("put " + size.name() + " in sealed memory, host not repainting, against an empty call",
                         Time([&] { host.Put(prepared.Next()); }, kRuns), EmptyCalls(host).median);
        SenderSide(size);
        WrittenPuts(host, size);
    }
    PluginDataPath(host);
    PrintNamedFigure("get 8192 × 8192, against get 619 × 450", gets.back(), gets.front().median);

    // Written before they are timed: what a client pays that changed its grid and puts it.
    std::vector<PixelGrid> written;
    for (int run = 0; run <= kRuns; ++run)
        written.push_back(Written(kHostGrid, run));
    PreparedGrids prepared(kHostGrid);
    const double socketWrite = Time([&] { socket.Write(kHostGrid.bytes()); }, kRuns).median;
    PrintNamedFigure("put 619 × 450 in sealed memory, against a raw unix socket",
                     Time([&] { host.Put(prepared.Next()); }, kRuns), socketWrite);
    PrintNamedFigure("put of a written 619 × 450 grid, against a raw unix socket",
                     Time(
                         [&] {
                             host.Put(written.back().ToVariant());
                             written.pop_back();
                         },
                         kRuns), socketWrite);
}

// Memory the host took on, beside the grid that would have cost it.
void PrintAdded(const char* figure, double addedMiB, double gridMiB)
{
    PrintSample(figure, "MiB", "varnel", addedMiB);
    PrintSample(figure, "MiB", "baseline", gridMiB);
}

void HostMemory(HostClient& host, qint64 hostPid)
{
    constexpr Size kLarge{4096, 4096};
    const double gridMiB = double(kLarge.bytes()) / (1 << 20);
    host.Put(PixelGrid(Written(kLarge, 5)).ToVariant());
    std::this_thread::sleep_for(500ms);
    const double before = ResidentMiB(hostPid);
    for (int i = 0; i < 100; ++i)
        host.Get();
    std::this_thread::sleep_for(500ms);
    PrintAdded("host resident memory added by 100 gets of 4096 × 4096, against the grid's size",
               ResidentMiB(hostPid) - before, gridMiB);
    const double held = ResidentMiB(hostPid);
    host.Put(PixelGrid(Written(kLarge, 6)).ToVariant());
    std::this_thread::sleep_for(500ms);
    PrintAdded("host resident memory added by a put replacing a 4096 × 4096 grid, against the grid's size",
               ResidentMiB(hostPid) - held, gridMiB);
}

// Runs Plugin from the host's toolbar and ends the plug-in: from then on the host repaints
// on every write.
void RunPlugin(e2e::RoundTripDriver& driver)
{
    if (!driver.RunPlugin())
        throw std::runtime_error("Run Plugin: " + driver.error().toStdString());
    if (const qint64 plugin = driver.PluginProcess(); plugin > 0)
        kill(static_cast<pid_t>(plugin), SIGTERM);
}

// A region of a window on screen, and how long a change takes to show there: both the host's
// and the floor's are timed by this one helper.
class ScreenRegion {
public:
    ScreenRegion(ScreenProbe& probe, WindowId window, QRect region)
        : shown_(probe.display(), window, region), before_(probe.display(), window, region)
    {
    }
    // From change's start to the region's first pixels that differ from before it. A
    // repaint still on its way from an untimed change first lands.
    Timing TimeChanges(const std::function<void()>& change)
    {
        std::this_thread::sleep_for(100ms);
        return Time(
            [&] {
                shown_.Take();
                before_.CopyFrom(shown_);
                change();
                if (!PollUntil([&] { return shown_.Take() && !shown_.SameAs(before_); }, 20s))
                    throw std::runtime_error("a change did not reach the screen");
            },
            kRuns);
    }

private:
    RegionShot shown_, before_;
};

// The bare Qt widget (bench_picture_floor) on the host's display, fed over a unix socket.
class PictureFloor {
public:
    PictureFloor(e2e::Desktop& desktop, ScreenProbe& probe, const QString& socketPath)
    {
        desktop.Start(QStringLiteral(PICTURE_FLOOR), {socketPath});
        const auto window = probe.WaitForWindow(QString::fromLatin1(kFloorTitle), 20s);
        const QByteArray path = QFile::encodeName(socketPath);
        if (!window || !PollUntil([&] { return (socket_ = ConnectTo(path.constData())) >= 0; }, 20s))
            throw std::runtime_error("the picture floor did not start");
        region_.emplace(probe, *window, kFloorArea);
    }
    ~PictureFloor()
    {
        if (socket_ >= 0)
            close(socket_); // the floor ends with its sender
    }
    Timing TimeChanges(PreparedGrids& prepared, const Size& size)
    {
        return region_->TimeChanges([&] {
            const int fd = prepared.NextMemfd();
            const FloorGridSize header{size.width, size.height};
            const bool sent = fd >= 0 && SendFd(socket_, &header, sizeof header, fd);
            if (fd >= 0)
                close(fd);
            if (!sent)
                throw std::runtime_error("the picture floor was not sent its memfd");
        });
    }

private:
    int socket_ = -1;
    std::optional<ScreenRegion> region_;
};

void AfterRunPlugin(HostClient& host, e2e::Desktop& desktop, ScreenProbe& probe, const QString& floorSocket)
{
    const auto window = probe.WaitForWindow(QStringLiteral("Varnel"), 20s);
    if (!window)
        throw std::runtime_error("the host's window is gone");
    ScreenRegion shown(probe, *window, e2e::host_layout::kPicture);
    PictureFloor floor(desktop, probe, floorSocket);
    std::vector<Timing> puts, screens;
    for (const Size& size : kSizes) {
        PreparedGrids prepared(size);
        const Timing empty = EmptyCalls(host);
        puts.push_back(Time([&] { host.Put(prepared.Next()); }, kRuns));
        PrintNamedFigure("put " + size.name() + " in sealed memory, host repainting, against an empty call",
                         puts.back(), empty.median);
        screens.push_back(shown.TimeChanges([&] { host.Put(prepared.Next()); }));
        PrintNamedFigure("put " + size.name() + " to the host's screen repainted, against a bare Qt widget given the "
                         "same memfd",
                         screens.back(), floor.TimeChanges(prepared, size).median);
    }
    PrintNamedFigure("put 8192 × 8192 with the host repainting, against 619 × 450", puts.back(), puts.front().median);
    PrintNamedFigure("put 8192 × 8192 to the host's screen repainted, against 619 × 450", screens.back(),
                     screens.front().median);
}

} // namespace

int main(int argc, char** argv)
{
    const auto bus = varnel::test::PrivateSessionBus::Start();
    const varnel::test::TemporaryDataHome dataHome;
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("sample.bmp"));
    e2e::MakeSamplePicture().save(picture, "BMP");
    try {
        SocketBaseline socket;
        e2e::RoundTripDriver driver(folder.filePath(QStringLiteral("screens")));
        if (!socket.ready() || !driver.ready())
            throw std::runtime_error("no socket pair or no virtual display");
        if (!driver.StartHost(e2e::HostProgram(), {picture}) || !driver.WaitForHostToShow(picture))
            throw std::runtime_error("the host did not open the picture: " + driver.error().toStdString());
        ScreenProbe probe(driver.desktop().displayName());
        HostClient host;
        FloorServer floor(bus->address(), host.object().path);
        BeforeRunPlugin(host, floor, socket);
        HostMemory(host, driver.hostPid());
        RunPlugin(driver);
        AfterRunPlugin(host, driver.desktop(), probe, folder.filePath(QStringLiteral("floor.socket")));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_host_transfer: %s\n", error.what());
        return 1;
    }
    return 0;
}
