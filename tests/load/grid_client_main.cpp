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
//   grid_client wait
//     Prints "holding" once it holds the object, reads a line from standard input, prints
//     "calling" and reads ImageData once: "answered", or "failed <error number>" and
//     exit code 1.
#include "broker/late_bound.h"
#include "broker/pixel_grid.h"
#include "broker/remote_object.h"
#include "broker/remoting/bus_names.h"
#include "broker/remoting/wire_codec.h"
#include "broker/safearray.h"
#include "runtime/runtime_error.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <cstdio>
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

int Pipeline(ComPtr<IDispatch> image, int32_t id, int count)
{
    const std::optional<RemoteObjectLocation> where = LocateRemoteObject(*image);
    if (!where) {
        Say("failed the object is not in another process");
        return 1;
    }
    QVariant wire;
    size_t bytes = 0;
    if (FAILED(remoting::EncodeVariant(Filled(*image, id, 0, 0).ToVariant(), &wire, &bytes))) {
        Say("failed the grid has no wire form");
        return 1;
    }
    QDBusMessage set = QDBusMessage::createMethodCall(QString::fromStdString(where->owner),
                                                      QString::fromStdString(where->path), remoting::kPropertiesInterface,
                                                      QStringLiteral("Set"));
    set.setArguments({QString(), QString::fromUtf16(kImageData.data(), kImageData.size()),
                      QVariant::fromValue(QDBusVariant(wire))});
    Say("writing");
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < count; ++i)
        calls.push_back(QDBusConnection::sessionBus().asyncCall(set));
    int refused = 0;
    for (QDBusPendingCall& call : calls) {
        call.waitForFinished();
        if (call.isError()) {
            ++refused;
            SayRefused(call.error().name().toStdString());
        }
    }
    return ReadsUniform(*image) ? Done(count, refused) : Torn();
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
    const bool pipeline = argc == 4 && std::string(argv[1]) == "pipeline";
    if (!wait && !pipeline && argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: grid_client <id> <rounds> [<width> <height>] | grid_client pipeline <id> <count>"
                             " | grid_client wait\n");
        return 2;
    }
    try {
        const ComPtr<IDispatch> image = GetObject(kProgId);
        if (wait)
            return WaitInCall(image);
        if (pipeline)
            return Pipeline(image, std::stoi(argv[2]), std::stoi(argv[3]));
        return WriteAndRead(image, std::stoi(argv[1]), std::stoi(argv[2]), argc == 5 ? std::stoi(argv[3]) : 0,
                            argc == 5 ? std::stoi(argv[4]) : 0);
    } catch (const RuntimeError& error) {
        char number[16];
        std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(error.number()));
        Say(std::string("failed ") + number + " " + error.what());
        return 1;
    }
}
