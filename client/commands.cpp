#include "client/commands.h"

#include "client/failure.h"
#include "client/grid_picture.h"
#include "client/host_picture.h"
#include "client/running_pictures.h"

#include "cli/console_application.h"
#include "cli/image_file.h"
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

// The host's grid has cells from 0: bounds 0..W for a picture W pixels wide.
std::string BoundsOf(int cells) { return "0.." + std::to_string(cells - 1); }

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
    const Picture picture = FindHostPicture(host);
    const Grid grid = ReadGrid(picture);
    CheckHoldsPicture(grid);
    std::optional<uint32_t> processId;
    try {
        processId = picture.HostPid();
    } catch (const Error& error) {
        throw FailureOfCall(error);
    }
    out << "object:  " << picture.Object() << '\n';
    out << "owner:   " << picture.Host() << " (pid " << ProcessIdText(processId) << ")\n";
    out << "picture: " << grid.PictureWidth() << " x " << grid.PictureHeight() << " pixels\n";
    out << "grid:    " << BoundsOf(grid.Width()) << " x " << BoundsOf(grid.Height()) << '\n';
}

void PrintList(std::ostream& out, const HostChoice& host)
{
    const PictureListing list = ListPictures(host);
    for (const PictureEntry& entry : list.entries) {
        out << entry.object << ' ' << entry.pid << ' ' << OneLine(entry.identifier);
        if (!entry.description.empty())
            out << ' ' << OneLine(entry.description);
        out << '\n';
    }
    out.flush();
    for (const UnansweredHost& silent : list.silent)
        std::cerr << "varnel-image: the Varnel at " << silent.host << " (pid " << ProcessIdText(silent.pid)
                  << ") does not answer; its pictures are not listed\n";
    if (!list.silent.empty())
        throw Failure(ExitCode::IncompleteList, "the list is incomplete: " + std::to_string(list.silent.size()) +
                                                    (list.silent.size() == 1 ? " Varnel" : " Varnels") +
                                                    " did not answer");
}

void GetPicture(const std::string& fileName, const HostChoice& host)
{
    const cli::Bitmap bitmap = PictureOfGrid(ReadGrid(FindHostPicture(host)));
    WithFile([&] { cli::WriteImageFile(fileName, bitmap); });
}

void PutPicture(const std::string& fileName, const HostChoice& host)
{
    // Opened before the host is asked, so that a missing file is said whatever the host;
    // read once the grid tells how much is kept, as the host keeps what its area shows.
    cli::ImageFile file = WithFile([&] { return cli::ImageFile(fileName); });
    Picture picture = FindHostPicture(host);
    Grid grid = ReadGrid(picture);
    CheckHoldsPicture(grid);
    const cli::Bitmap bitmap = WithFile([&] { return file.Read(grid.PictureWidth(), grid.PictureHeight()); });
    PlaceOnGrid(grid, bitmap);
    WriteGrid(picture, grid);
}

void WatchPicture(cli::ConsoleApplication& application, std::ostream& out, const HostChoice& host)
{
    Picture picture = FindHostPicture(host);
    const std::string path = picture.Object();
    std::optional<Failure> ended;
    // Both callbacks run on the watch's thread, one at a time; the main thread waits in Run.
    const ChangeWatch watch = picture.OnChange(
        [&] { out << Timestamp() << ' ' << path << " changed" << std::endl; },
        [&](const Error& error) {
            ended = error.Kind() == ErrorKind::BusLost ? FailureOfCall(error)
                                                       : Failure(ExitCode::HostGone, "Varnel left the session bus");
            application.Quit(static_cast<int>(ended->code()));
        });
    // Watched without a reference: holding one would keep the object, and with it a host
    // whose window has closed, alive for as long as the watch runs.
    picture.ReleaseReference();
    const int code = application.Run(
        [&] { std::cerr << "varnel-image: watching " << path << "; Ctrl+C ends" << std::endl; });
    if (code != 0 && ended)
        throw *ended;
}

} // namespace varnel::client
