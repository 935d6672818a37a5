#include "client/commands.h"

#include "client/failure.h"
#include "client/grid_picture.h"
#include "client/host_picture.h"
#include "client/running_pictures.h"

#include "cli/console_application.h"
#include "cli/image_file.h"
#include "remoting/remote_object.h"
#include "runtime/runtime_error.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace varnel::client {
namespace {

std::string BoundsOf(const PixelGrid& grid, uint32_t dimension)
{
    return std::to_string(grid.LowerBound(dimension)) + ".." + std::to_string(grid.UpperBound(dimension));
}

RemoteObjectLocation LocationOf(IDispatch& picture)
{
    auto location = LocateRemoteObject(picture);
    if (!location)
        throw Failure(ExitCode::NoHost, "The picture is not served by another program on the session bus");
    return *std::move(location);
}

// A bus over TCP, for one, cannot tell the host's process.
std::string ProcessIdText(const std::optional<uint32_t>& processId)
{
    return processId ? std::to_string(*processId) : "unknown";
}

// UTC, to the millisecond, in ISO 8601 form.
std::string Timestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::ostringstream text;
    text << std::put_time(&utc, "%Y-%m-%dT%H:%M:%S") << '.' << std::setw(3) << std::setfill('0') << milliseconds
         << 'Z';
    return text.str();
}

// A description comes from another program: on one line of printable text, whatever it holds.
std::string OneLine(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }, ' ');
    return text;
}

template <typename Step>
auto WithFile(Step step)
{
    try {
        return step();
    } catch (const RuntimeError& error) {
        throw Failure(ExitCode::FileFailed, error.what());
    }
}

} // namespace

void PrintInfo(std::ostream& out, const HostChoice& host)
{
    const ComPtr<IDispatch> picture = FindHostPicture(host);
    const RemoteObjectLocation location = LocationOf(*picture);
    const PixelGrid grid = ReadGrid(*picture);
    CheckHoldsPicture(grid);
    out << "object:  " << location.path << '\n';
    out << "owner:   " << location.owner << " (pid " << ProcessIdText(location.processId) << ")\n";
    out << "picture: " << grid.UpperBound(1) << " x " << grid.UpperBound(2) << " pixels\n";
    out << "grid:    " << BoundsOf(grid, 1) << " x " << BoundsOf(grid, 2) << '\n';
}

void PrintList(std::ostream& out, const HostChoice& host)
{
    const PictureList list = ListPictures(host);
    for (const RunningObjectInfo& entry : list.pictures) {
        const std::string identifier = entry.progId.empty() ? entry.clsid.ToString() : entry.progId;
        out << entry.path << ' ' << entry.processId << ' ' << OneLine(identifier);
        if (!entry.description.empty())
            out << ' ' << OneLine(entry.description);
        out << '\n';
    }
    out.flush();
    for (const SilentHost& silent : list.silent)
        std::cerr << "varnel-image: the Varnel at " << silent.owner << " (pid " << ProcessIdText(silent.processId)
                  << ") does not answer; its pictures are not listed\n";
    if (!list.silent.empty())
        throw Failure(ExitCode::IncompleteList, "the list is incomplete: " + std::to_string(list.silent.size()) +
                                                    (list.silent.size() == 1 ? " Varnel" : " Varnels") +
                                                    " did not answer");
}

void GetPicture(const std::string& fileName, const HostChoice& host)
{
    const ComPtr<IDispatch> picture = FindHostPicture(host);
    const cli::Bitmap bitmap = PictureOfGrid(ReadGrid(*picture));
    WithFile([&] { cli::WriteImageFile(fileName, bitmap); });
}

void PutPicture(const std::string& fileName, const HostChoice& host)
{
    // Opened before the host is asked, so that a missing file is said whatever the host;
    // read once the grid tells how much is kept, as the host keeps what its area shows.
    cli::ImageFile file = WithFile([&] { return cli::ImageFile(fileName); });
    const ComPtr<IDispatch> picture = FindHostPicture(host);
    PixelGrid grid = ReadGrid(*picture);
    CheckHoldsPicture(grid);
    const cli::Bitmap bitmap = WithFile([&] { return file.Read(grid.UpperBound(1), grid.UpperBound(2)); });
    PlaceOnGrid(grid, bitmap);
    WriteGrid(*picture, grid);
}

void WatchPicture(cli::ConsoleApplication& application, std::ostream& out, const HostChoice& host)
{
    ComPtr<IDispatch> picture = FindHostPicture(host);
    const std::string path = LocationOf(*picture).path;
    bool hostGone = false;
    const auto subscription = WatchPropertyChanges(
        *picture, u"ImageData",
        [&] { out << Timestamp() << ' ' << path << " changed" << std::endl; },
        [&] {
            hostGone = true;
            application.Quit(static_cast<int>(ExitCode::HostGone));
        });
    // The notices come without a reference: holding one would keep the object, and with it
    // a host whose window has closed, alive for as long as the watch runs.
    picture.Reset();
    application.Run([&] { std::cerr << "varnel-image: watching " << path << "; Ctrl+C ends" << std::endl; });
    if (hostGone)
        throw Failure(ExitCode::HostGone, "Varnel left the session bus");
}

} // namespace varnel::client
