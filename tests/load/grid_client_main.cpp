// A client of the host's MyImage for the load and fault tests. It finds the object by its
// programmatic identifier, as the plug-in does, and reports on standard output.
//
//   grid_client <id> <rounds> [<width> <height>]
//     Prints "writing", then each round writes a grid filled with id (of the size given,
//     else of the size the host holds) and reads the grid back, which must hold one value
//     throughout: every write is whole or refused, never torn. Ends with
//     "done <writes> <refused>", or "failed <reason>" and exit code 1.
//
//   grid_client pipeline <id> <count>
//     Prints "writing", sends count writes of a grid filled with id at once on its one bus
//     connection, each without waiting for the one before, then waits for every reply
//     (each a success or a refusal) and reads the grid, which must hold one value. Ends with "done <writes> <refused>", or
//     "failed <reason>" and exit code 1.
//
//   grid_client stream <id> <in flight> <count> <width> <height>
//     Prints "writing", then sends inline writes of a grid of width x height (the host's
//     size when both are 0) filled with id, keeping in flight of them sent and unanswered
//     at any time, until count have been sent or a line comes on standard input; prints
//     "streaming" once the first is answered. Ends with "done <writes> <refused>" (each
//     refusal on a "refused <name> <message>" line).
//
//   grid_client sparse <count>
//     As pipeline, with a grid of 16384 x 16383 (about 1 GiB) in one sealed memfd that holds
//     no pages: cheap to send, and to take, for a receiver that touches no page it does not
//     need. Ends with "done <writes> <refused>" (each refusal on a "refused <name>" line).
//
//   grid_client descriptors <count> <per call>
//     Prints "writing", sends count calls at once, each carrying per call descriptors (no
//     member takes them, so each is answered with an error or refused), and waits for every
//     reply. Ends with "done <answered> <refused for limits>".
//
//   grid_client heavy <count> <MiB> <av|ai|aay|as>
//     Prints "writing", sends count calls of Invoke at once, each carrying an array of about
//     MiB on the wire whose every element is cheap to send and a value to weigh: as Invoke's
//     own arguments (av of bytes), or as the only argument (an array of 32-bit integers, of
//     empty byte arrays, of empty strings), and waits for every reply. Ends with
//     "done <answered> <refused for limits>".
//
//   grid_client unread <count> <inline|shared> <connections> [<width> <height>]
//     Writes a grid of width x height first, if given; then sends count reads of the whole
//     grid at once on each of connections connections, answered inline or in sealed
//     memory, and reads no reply until it is sent a line (unread_gets.h).
//
//   grid_client rounds <seconds>
//     Looks the object up and reads its grid, again and again for seconds; ends with
//     "slowest <ms> <rounds>", or "failed <reason>" and exit code 1 at the first refusal.
//
//   grid_client wait
//     Prints "holding" once it holds the object, reads a line from standard input, prints
//     "calling" and reads ImageData once: "answered", or "failed <error number>" and
//     exit code 1.
#include "unread_gets.h"

#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "broker/safearray.h"
#include "remoting/get_object.h"
#include "remoting/remote_object.h"
#include "remoting/wire/names_and_paths.h"
#include "remoting/wire/wire_codec.h"
#include "runtime/runtime_error.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace varnel;

namespace {

constexpr std::u16string_view kProgId = u"Varnel.MyImage";
constexpr std::u16string_view kImageData = u"ImageData";

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Whether the grid the host holds has one value in every element.
bool ReadsUniform(IDispatch& image)
{
    const PixelGrid grid = PixelGrid::FromVariant(GetProperty(image, kImageData));
    const SAFEARRAY* array = grid.array();
    if (!array)
        return false;
    const auto* elements = static_cast<const int32_t*>(array->pvData);
    const uint64_t count = SafeArrayElementCount(array);
    for (uint64_t i = 1; i < count; ++i)
        if (elements[i] != elements[0])
            return false;
    return count > 0;
}

void SayRefused(const std::string& reason)
{
    Say("refused " + reason);
}

// The last line of a run whose writes were each whole or refused.
int Done(int writes, int refused)
{
    Say("done " + std::to_string(writes - refused) + " " + std::to_string(refused));
    return 0;
}

int Torn()
{
    Say("failed a torn grid was read");
    return 1;
}

// A grid filled with id, of the given size or else of the size the host holds.
PixelGrid Filled(IDispatch& image, int32_t id, int32_t width, int32_t height)
{
    if (width == 0) {
        const PixelGrid held = PixelGrid::FromVariant(GetProperty(image, kImageData));
        width = held.UpperBound(1) + 1;
        height = held.UpperBound(2) + 1;
    }
    PixelGrid grid = PixelGrid::Allocate(width - 1, height - 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            grid.Set(x, y, id);
    return grid;
}

int WriteAndRead(ComPtr<IDispatch> image, int32_t id, int rounds, int32_t width, int32_t height)
{
    const PixelGrid mine = Filled(*image, id, width, height);
    Say("writing");
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        try {
            PutProperty(*image, kImageData, mine.ToVariant());
        } catch (const RuntimeError& error) {
            ++refused;
            SayRefused(error.what());
        }
        if (!ReadsUniform(*image))
            return Torn();
    }
    return Done(rounds, refused);
}

// A call of member to the object, in the interface given.
std::optional<QDBusMessage> CallTo(IDispatch& image, const QString& interfaceName, const QString& member)
{
    const std::optional<RemoteObjectLocation> where = LocateRemoteObject(image);
    if (!where) {
        Say("failed the object is not in another process");
        return std::nullopt;
    }
    return QDBusMessage::createMethodCall(QString::fromStdString(where->owner), QString::fromStdString(where->path),
                                          interfaceName, member);
}

// A Set of ImageData to value, in its wire form over transport.
std::optional<QDBusMessage> SetCall(IDispatch& image, const VARIANT& value, remoting::Transport transport)
{
    std::optional<QDBusMessage> set = CallTo(image, remoting::kPropertiesInterface, QStringLiteral("Set"));
    QVariant wire;
    size_t bytes = 0;
    if (set && FAILED(remoting::EncodeVariant(value, &wire, &bytes, transport))) {
        Say("failed the grid has no wire form");
        return std::nullopt;
    }
    if (set)
        set->setArguments({QString(), QString::fromUtf16(kImageData.data(), kImageData.size()),
                           QVariant::fromValue(QDBusVariant(wire))});
    return set;
}

// Sends call count times without waiting, then waits for every reply; the errors whose
// name starts with refusal are reported and counted.
int SendAtOnce(const QDBusMessage& call, int count, const QString& refusal = {})
{
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < count; ++i)
        calls.push_back(QDBusConnection::sessionBus().asyncCall(call));
    int refused = 0;
    for (QDBusPendingCall& pending : calls) {
        pending.waitForFinished();
        if (pending.isError() && pending.error().name().startsWith(refusal)) {
            ++refused;
            SayRefused((pending.error().name() + QLatin1Char(' ') + pending.error().message()).toStdString());
        }
    }
    return refused;
}

int Pipeline(ComPtr<IDispatch> image, int32_t id, int count)
{
    const std::optional<QDBusMessage> set = SetCall(*image, Filled(*image, id, 0, 0).ToVariant(), remoting::Transport::Inline);
    if (!set)
        return 1;
    Say("writing");
    const int refused = SendAtOnce(*set, count);
    return ReadsUniform(*image) ? Done(count, refused) : Torn();
}

// Keeps inFlight calls sent and unanswered until count have been sent or standard input
// has a line, then waits for the rest and ends as Done does.
int KeepInFlight(const QDBusMessage& call, int inFlight, int count)
{
    int sent = 0, answered = 0, refused = 0;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        input.setEnabled(false);
        count = sent;
        if (answered == count)
            QCoreApplication::quit();
    });
    std::function<void()> sendOne = [&] {
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
        ++sent;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            if (done->isError()) {
                ++refused;
                SayRefused((done->error().name() + QLatin1Char(' ') + done->error().message()).toStdString());
            }
            if (++answered == 1)
                Say("streaming");
            if (answered == count)
                QCoreApplication::quit();
            else if (sent < count)
                sendOne();
        });
    };
    for (int i = 0; i < std::min(inFlight, count); ++i)
        sendOne();
    if (count > 0)
        QCoreApplication::exec();
    return Done(count, refused);
}

int Stream(ComPtr<IDispatch> image, int32_t id, int inFlight, int count, int32_t width, int32_t height)
{
    const std::optional<QDBusMessage> set =
        SetCall(*image, Filled(*image, id, width, height).ToVariant(), remoting::Transport::Inline);
    if (!set)
        return 1;
    Say("writing");
    return KeepInFlight(*set, inFlight, count);
}

// A grid of width x height over a sealed memfd that has no pages.
std::optional<PixelGrid> SparseGrid(uint32_t width, uint32_t height)
{
    const int fd = memfd_create("sparse grid", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    const off_t size = off_t{width} * height * 4;
    if (fd < 0 || ftruncate(fd, size) != 0
        || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return std::nullopt;
    const SAFEARRAYBOUND bounds[2] = {{width, 0}, {height, 0}};
    SAFEARRAY* array = nullptr;
    const HRESULT hr = SafeArrayCreateOverSealedMemfd(VT_I4, 2, bounds, fd, &array);
    close(fd);
    if (FAILED(hr))
        return std::nullopt;
    return PixelGrid::Adopt(array);
}

int SparsePipeline(ComPtr<IDispatch> image, int count)
{
    const std::optional<PixelGrid> grid = SparseGrid(16384, 16383);
    if (!grid) {
        Say("failed no sparse sealed memfd");
        return 1;
    }
    const std::optional<QDBusMessage> set = SetCall(*image, grid->ToVariant(), remoting::Transport::SharedMemory);
    if (!set)
        return 1;
    Say("writing");
    return Done(count, SendAtOnce(*set, count));
}

// Sends count calls of Invoke with arguments at once and reports how many were refused.
int InvokeAtOnce(IDispatch& image, const QVariantList& arguments, int count)
{
    std::optional<QDBusMessage> call = CallTo(image, remoting::kDispatchInterface, QStringLiteral("Invoke"));
    if (!call)
        return 1;
    call->setArguments(arguments);
    Say("writing");
    const int refused = SendAtOnce(*call, count, QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
    Say("done " + std::to_string(count - refused) + " " + std::to_string(refused));
    return 0;
}

int DescriptorFlood(ComPtr<IDispatch> image, int count, int perCall)
{
    QVariantList descriptors;
    for (int i = 0; i < perCall; ++i) {
        QDBusUnixFileDescriptor descriptor;
        descriptor.giveFileDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
        descriptors << QVariant::fromValue(descriptor);
    }
    return InvokeAtOnce(*image, descriptors, count);
}

// What a call of Invoke carries in a heavy call of kind, about mebibytes on the wire.
QVariantList HeavyArguments(const std::string& kind, int mebibytes)
{
    const qsizetype wireBytes = qsizetype{mebibytes} << 20;
    // On the wire: a variant of a byte 4 bytes, an integer 4, an empty byte array 4, an
    // empty string 8.
    if (kind == "av") {
        // A QVariant in the list is the variant itself: wrapped in a QDBusVariant it would be
        // a variant of a variant, which no VARIANT is.
        const QVariantList elements(wireBytes / 4, QVariant::fromValue(uchar{1}));
        return {int32_t{0x68030000}, QVariant::fromValue(ushort{4}), QVariant::fromValue(elements)};
    }
    if (kind == "ai")
        return {QVariant::fromValue(QList<int>(wireBytes / 4, 0))};
    if (kind == "aay")
        return {QVariant::fromValue(QList<QByteArray>(wireBytes / 4))};
    return {QVariant::fromValue(QStringList(wireBytes / 8))};
}

int HeavyCalls(ComPtr<IDispatch> image, int count, int mebibytes, const std::string& kind)
{
    return InvokeAtOnce(*image, HeavyArguments(kind, mebibytes), count);
}

int UnreadReads(ComPtr<IDispatch> image, int count, const std::string& form, int connections, int32_t width,
                int32_t height)
{
    if (width != 0)
        PutProperty(*image, kImageData, Filled(*image, 1, width, height).ToVariant());
    const std::optional<RemoteObjectLocation> where = LocateRemoteObject(*image);
    if (!where) {
        Say("failed the object is not in another process");
        return 1;
    }
    return load::SendGetsNeverRead(QString::fromStdString(where->owner), QString::fromStdString(where->path), count,
                                   form == "shared", connections);
}

int LookUpAndReadFor(int seconds)
{
    using namespace std::chrono;
    milliseconds slowest{0};
    int rounds = 0;
    for (const auto end = steady_clock::now() + std::chrono::seconds(seconds); steady_clock::now() < end; ++rounds) {
        const auto start = steady_clock::now();
        GetProperty(*GetObject(kProgId), kImageData);
        slowest = std::max(slowest, duration_cast<milliseconds>(steady_clock::now() - start));
    }
    Say("slowest " + std::to_string(slowest.count()) + " " + std::to_string(rounds));
    return 0;
}

int WaitInCall(ComPtr<IDispatch> image)
{
    Say("holding");
    std::string line;
    std::getline(std::cin, line);
    Say("calling");
    GetProperty(*image, kImageData);
    Say("answered");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool wait = argc == 2 && std::string(argv[1]) == "wait";
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool pipeline = argc == 4 && mode == "pipeline";
    const bool stream = argc == 7 && mode == "stream";
    const bool sparse = argc == 3 && mode == "sparse";
    const bool descriptors = argc == 4 && mode == "descriptors";
    const bool unread = (argc == 5 || argc == 7) && mode == "unread";
    const bool heavy = argc == 5 && mode == "heavy";
    const bool rounds = argc == 3 && mode == "rounds";
    if (!wait && !pipeline && !stream && !sparse && !descriptors && !unread && !heavy && !rounds && argc != 3 &&
        argc != 5) {
        std::fprintf(stderr, "usage: grid_client <id> <rounds> [<width> <height>] | grid_client pipeline <id> <count>"
                             " | grid_client stream <id> <in flight> <count> <width> <height>"
                             " | grid_client sparse <count> | grid_client descriptors <count> <per call>"
                             " | grid_client heavy <count> <MiB> <av|ai|aay|as>"
                             " | grid_client unread <count> <inline|shared> <connections> [<width> <height>]"
                             " | grid_client rounds <seconds> | grid_client wait\n");
        return 2;
    }
    try {
        const ComPtr<IDispatch> image = GetObject(kProgId);
        if (wait)
            return WaitInCall(image);
        if (pipeline)
            return Pipeline(image, std::stoi(argv[2]), std::stoi(argv[3]));
        if (stream)
            return Stream(image, std::stoi(argv[2]), std::stoi(argv[3]), std::stoi(argv[4]), std::stoi(argv[5]),
                          std::stoi(argv[6]));
        if (sparse)
            return SparsePipeline(image, std::stoi(argv[2]));
        if (descriptors)
            return DescriptorFlood(image, std::stoi(argv[2]), std::stoi(argv[3]));
        if (heavy)
            return HeavyCalls(image, std::stoi(argv[2]), std::stoi(argv[3]), argv[4]);
        if (rounds)
            return LookUpAndReadFor(std::stoi(argv[2]));
        if (unread)
            return UnreadReads(image, std::stoi(argv[2]), argv[3], std::stoi(argv[4]), argc == 7 ? std::stoi(argv[5]) : 0,
                               argc == 7 ? std::stoi(argv[6]) : 0);
        return WriteAndRead(image, std::stoi(argv[1]), std::stoi(argv[2]), argc == 5 ? std::stoi(argv[3]) : 0,
                            argc == 5 ? std::stoi(argv[4]) : 0);
    } catch (const RuntimeError& error) {
        char number[16];
        std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(error.number()));
        Say(std::string("failed ") + number + " " + error.what());
        return 1;
    }
}
